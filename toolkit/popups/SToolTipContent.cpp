#include "toolkit/popups/SToolTipContent.h"

#include "toolkit/core/SWindowBase.h"
#include "toolkit/popups/SToolTipPanel.h"
#include "toolkit/popups/SToolTipWindow.h"

SToolTipContent::SToolTipContent(std::wstring text_, int showDelay_, int displaySeconds_,
                                 std::wstring panelName_)
    : text(std::move(text_)),
      panelName(std::move(panelName_)),
      showDelay(showDelay_),
      displaySeconds(displaySeconds_) {}

SToolTipContent::~SToolTipContent() {
  if (SToolTipWindow* window = SToolTipWindow::Existing()) window->ForgetContent(this);
}

std::unique_ptr<SToolTipPanel> SToolTipContent::CreatePanel() { return std::make_unique<SToolTipPanel>(); }

void SetDefaultToolTip(SWindowBase* window, const std::wstring& text, int flag) {
  if (!window) return;
  window->toolTipEnabled = flag;
  window->SetToolTip(new SToolTipContent(text, 500, 200, kDefaultToolTipPanel));
}
