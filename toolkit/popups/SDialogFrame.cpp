#include "toolkit/popups/SDialogFrame.h"

#include "platform/afx/Dialog.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/afx/WinApp.h"
#include "toolkit/core/SAnimatable.h"
#include "toolkit/popups/SPopupFrame.h"
#include "toolkit/rendering/SDC.h"
#include "toolkit/rendering/SImage.h"

namespace {

constexpr DWORD kDialogAnimationTime = 300;
constexpr int kDialogAnimation = 0;
constexpr double kExtraWidth = 100;

}  // namespace

// --- SFramePanel -------------------------------------------------------------------------------

SFramePanel::SFramePanel() {
  // The keys of a dialog without a focusable node of its own (Escape) reach the panel.
  focusable = 1;
}

void SFramePanel::OnCreate() {
  Invalidate();
  const SMargin topLeft(0, 0, -1, -1);
  dialogPanel.Create(L"DialogPanel", this, &topLeft, designSize, 1, 0);
  SetFocus();
}

void SFramePanel::OnAnimation(int /*id*/, double progress) {
  if (progress < 1) return;
  if (phase == 1) {
    phase = 0;  // open: Escape works from now on
    return;
  }
  phase = 1;
  CloseFrame();
}

void SFramePanel::OnWindowActivate(win::CWnd*) { Invalidate(); }

void SFramePanel::OnWindowDeactivate(win::CWnd*) { Invalidate(); }

int SFramePanel::OnKeyDown(UINT key, UINT flags) {
  if (key == win::VK_ESCAPE && phase == 0) CloseFrame();
  return SWindowBase::OnKeyDown(key, flags);
}

void SFramePanel::CloseFrame() {
  win::CWnd* frame = GetFrame();
  const HWND hwnd = frame ? frame->m_hWnd : nullptr;
  if (hwnd && win::IsWindow(hwnd)) win::SendMessageW(hwnd, win::WM_SYSCOMMAND, win::SC_CLOSE, 0);
}

// --- SDialogTitleBar ---------------------------------------------------------------------------

SDialogTitleBar::SDialogTitleBar() = default;
SDialogTitleBar::~SDialogTitleBar() = default;

void SDialogTitleBar::OnCreate() {
  static const wchar_t* const kPictures[6] = {
      L"/image/Launcher/call_icon_close_nor.png",   L"/image/Launcher/call_icon_close_over.png",
      L"/image/Launcher/call_icon_close_press.png", L"/image/Launcher/win_btn_minimize_nor.png",
      L"/image/Launcher/win_btn_minimize_over.png", L"/image/Launcher/win_btn_minimize_press.png",
  };
  for (int i = 0; i < 6; ++i)
    if (!images[i]) images[i] = SImage::FromFile(GetSkinImagePath(nullptr, kPictures[i]));
  struct Button {
    SImageButton* button;
    int first;
    SSize size;
    SMargin margin;
    const wchar_t* name;
  } buttons[] = {
      {&closeButton, 0, SSize(22, 22), SMargin(-1, 1, 3, -1), L"CloseButton"},
      {&minimizeButton, 3, SSize(25, 28), SMargin(-1, 1, 29, -1), L"MinimizeButton"},
  };
  for (Button& b : buttons) {
    b.button->SetImages(images[b.first].get(), images[b.first + 1].get(), images[b.first + 2].get(), nullptr);
    b.button->hoverRedraw = 1;
    b.button->stretch = 1;
    b.button->centre = 0;
    b.button->Create(b.name, this, &b.margin, b.size, 0);
  }
  if (minimizeButton.IsCreated()) minimizeButton.SetVisible(showMinimise);
}

void SDialogTitleBar::OnClose() {
  SWindowBase::OnClose();
  closeButton.SetImages(nullptr, nullptr, nullptr, nullptr);
  minimizeButton.SetImages(nullptr, nullptr, nullptr, nullptr);
  for (auto& image : images) image.reset();
}

void SDialogTitleBar::DrawBackground(SDC* dc) {
  if (!dc) return;
  SRect r;
  GetRect(r, kLocalLogical, 1);
  dc->FillRectangle(r, 0xFFFFFF, 0);
}

void SDialogTitleBar::OnRender(SDC* dc) {
  if (!dc) return;
  DrawBackground(dc);
  dc->FillRectangle(WholeLocalRect(this), 0xFFFFFF, 0);
}

void SDialogTitleBar::OnWindowActivate(win::CWnd*) { Invalidate(); }

void SDialogTitleBar::OnWindowDeactivate(win::CWnd*) { Invalidate(); }

// --- SDialogFrame ------------------------------------------------------------------------------

// The message map names the messages of the window layer unqualified.
using namespace win;

BEGIN_MESSAGE_MAP(SDialogFrame, SWindowFrame)
ON_WM_CREATE()
ON_WM_CLOSE()
END_MESSAGE_MAP()

SDialogFrame::SDialogFrame(win::CWnd* owner) : SWindowFrame(owner) {
  titleBar.title = L"About Software";
  opaque = 0;
}

SDialogFrame::~SDialogFrame() {
  if (m_hWnd) DestroyWindow();
}

BOOL SDialogFrame::CreateModalWindow(win::CWnd* /*parent*/, const SSize& size, int /*reserved*/) {
  framePanel.designSize = size;
  const wchar_t* cls = win::AfxRegisterWndClass(win::CS_DBLCLKS | win::CS_HREDRAW | win::CS_VREDRAW,
                                                win::LoadCursorW(nullptr, win::IDC_ARROW), nullptr, nullptr);
  return CreateFrame(0, cls, L"Modal Dialog", win::WS_POPUP | win::WS_CLIPCHILDREN,
                     SRect(0, 0, size.width + kExtraWidth, size.height), nullptr, 0, nullptr, 1);
}

void SDialogFrame::PlayShowAnimation() {
  // Without a running engine the animation would never end: the dialog is open at once.
  if (!PopupAnimationsRun()) {
    framePanel.phase = 0;
    return;
  }
  framePanel.StartAnimation(kDialogAnimation, kDialogAnimationTime, 1, 0, nullptr, 1);
}

void SDialogFrame::SetPanelVisible(int flag) { framePanel.SetVisible(flag); }

int SDialogFrame::IsPanelVisible() { return framePanel.IsVisible(); }

void SDialogFrame::StartClosing() {
  closing = 1;
  framePanel.phase = 0;
  if (!PopupAnimationsRun()) {
    framePanel.phase = 1;
    framePanel.CloseFrame();
    return;
  }
  framePanel.StartAnimation(kDialogAnimation, kDialogAnimationTime, 1, 0, nullptr, 1);
}

void SDialogFrame::Button_Clicked(SButton* button) {
  if (button && button->GetName() == L"CloseButton" && closing == 0) StartClosing();
}

int SDialogFrame::OnCreate(win::CREATESTRUCTW* cs) {
  if (SWindowFrame::OnCreate(cs) == -1) return -1;
  framePanel.CreateRoot(L"MainPanel", &agent);
  const SMargin strip(5, 5, 5, -1);
  titleBar.Create(L"DialogTitleBar", &framePanel.dialogPanel, &strip, SSize(0, titleBar.captionHeight - 5), 1,
                  1);
  titleBar.closeButton.delegate = this;
  titleBar.minimizeButton.delegate = this;
  const SMargin below(4, 34, 4, 4);
  contentArea.Create(L"ContentArea", &framePanel.dialogPanel, &below, SSize(0, 0), 1, 0);
  return 0;
}

void SDialogFrame::OnClose() {
  if (closing == 1) {
    // The closing animation has ended (or a second request came meanwhile): the loop ends and
    // the window goes.
    SWindowFrame::OnClose();
    return;
  }
  if (titleBar.closeEnabled == 1) StartClosing();
}

// --- SPopupDialog ------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(SPopupDialog, SDialogFrame)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

SPopupDialog::SPopupDialog(SWindowBase* content_, std::wstring title_, win::CWnd* owner)
    : SDialogFrame(owner), content(content_), title(std::move(title_)) {
  messageButtons.buttonSet = kMessageOk;
  messageButtons.result = IDCLOSE;
  messageButtons.frame = nullptr;
}

SPopupDialog::~SPopupDialog() {
  if (m_hWnd) DestroyWindow();
}

void SPopupDialog::Button_Clicked(SButton* button) {
  result = 1;
  SDialogFrame::Button_Clicked(button);
}

void SPopupDialog::OnSizeChanged(int /*width*/, int /*height*/) {
  // The dialog keeps the size it was made with, whatever its content does.
}

int SPopupDialog::OnCreate(win::CREATESTRUCTW* cs) {
  if (SDialogFrame::OnCreate(cs) == -1) return -1;
  SetWindowText(title.c_str());
  titleBar.closeButton.delegate = this;
  titleBar.minimizeButton.delegate = this;
  titleBar.title = title;
  const double width = logicalSize.width, height = logicalSize.height;
  int contentHeight = int(height);
  int bottom = 0;
  if (withButtons == 1) {
    const SMargin alongBottom(1, -1, 1, 1);
    messageButtons.Create(L"SMessageButtonPanel", &contentArea, &alongBottom, SSize(width, 50), 1, 0);
    contentHeight = contentHeight + 50 - titleBar.captionHeight;
    bottom = 50;
  }
  if (content) {
    if (content->GetClassName() == L"SPopupPanelBase")
      if (auto* wantsWindow = dynamic_cast<SPopupPanelBase*>(content)) wantsWindow->SetDialogWindow(m_hWnd);
    content->sizeListener = this;
    const SMargin above(1, 1, 1, bottom + 1);
    content->Create(L"SContentPanel", &contentArea, &above, SSize(width, contentHeight), 1, 0);
  }
  return 0;
}

void SPopupDialog::OnDestroy() {
  SWindowFrame::OnDestroy();
  // The content is the caller's and may be shown again: it keeps no pointer to this dialog.
  if (content && content->sizeListener == this) content->sizeListener = nullptr;
}
