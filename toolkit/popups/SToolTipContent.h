// What a node's tool tip says and how it behaves: the text, the show delay, the display time
// and the name of the panel that draws it. A node owns its content (SWindowBase::SetToolTip).
// UI thread.
#pragma once

#include <memory>
#include <string>

class SToolTipPanel;
class SWindowBase;

class SToolTipContent {
 public:
  SToolTipContent(std::wstring text, int showDelay, int displaySeconds, std::wstring panelName);
  // Taken off the tool-tip window first, which so never keeps a deleted content.
  virtual ~SToolTipContent();
  SToolTipContent(const SToolTipContent&) = delete;
  SToolTipContent& operator=(const SToolTipContent&) = delete;

  // The name the tool-tip window caches the drawing panel under.
  virtual std::wstring GetName() { return panelName; }
  // A new drawing panel, owned by the caller (the tool-tip window).
  virtual std::unique_ptr<SToolTipPanel> CreatePanel();
  virtual void Reserved() {}

  std::wstring text;
  // "DefaultTooltip" (one line, black outline, pale yellow) or "InfoToolTip" (wrapped text on
  // a rounded grey box).
  std::wstring panelName;
  SWindowBase* owner = nullptr;  // not owned; set by SetToolTip
  // Milliseconds between the show request and the tool tip; 0 also makes it interactive: it
  // shows wherever the mouse is and takes the keyboard focus.
  int showDelay = 0;
  // How long it stays up.
  int displaySeconds = 0;
};

// Panel names of the two looks.
inline constexpr const wchar_t* kDefaultToolTipPanel = L"DefaultTooltip";
inline constexpr const wchar_t* kInfoToolTipPanel = L"InfoToolTip";

// The toolkit's default tool tip: flag goes to the node's toolTipEnabled, and the node gets a
// content with the text, 500 ms delay and 200 s display time on the "DefaultTooltip" panel.
void SetDefaultToolTip(SWindowBase* window, const std::wstring& text, int flag);
