// The installer libraries' dialogs as windows of the toolkit: a dialog frame whose content is laid out
// from a table of controls in dialog units (static texts, an information icon, push buttons,
// one-line edits, radio buttons, check boxes, group boxes, etched lines, list boxes and
// read-only logs, drop-down lists),
// with the caption in its title strip. A push button's click goes to the dialog's command
// handler; Return clicks the focused push button or the default one, Space the focused button;
// Escape, the close button and a close from outside go to the dialog's cancel handler, which
// ends it with IDCANCEL unless a dialog answers them otherwise. The controls draw themselves, their skin pictures coming from the
// program's folder or, for an installer that runs the library from elsewhere, from the
// library's own. Installer's thread.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/text/Locale.h"
#include "platform/win/WinDef.h"
#include "toolkit/controls/SButton.h"
#include "toolkit/controls/SLabel.h"
#include "toolkit/controls/STextButton.h"
#include "toolkit/popups/SDialogFrame.h"

class SFont;
class SImage;

enum class ControlKind {
  kText,           // a static text, wrapped when it is higher than one line
  kInfoIcon,       // the information icon
  kButton,         // a push button
  kDefaultButton,  // the push button that Return clicks
  kEdit,           // a one-line edit
  kRadio,          // a radio button; the radio buttons of a dialog form one group
  kCheck,          // a check box; a click ticks or clears it
  kGroup,          // a group box with its caption
  kLine,           // an etched line across the control's rectangle
  kListBox,        // a list box with a border, its rows kept in order
  kLog,            // a read-only multi-line text with a border; its last lines show
  kDropList,       // a drop-down list: its chosen row shows; the arrows, the wheel and clicks choose
};

// One control of a dialog template: its id (0 for those that have none), its place and size
// in dialog units, its text, whether it starts disabled, bold or hidden, and a list's rows.
struct DialogControl {
  int id;
  ControlKind kind;
  double x, y, width, height;
  std::wstring text;
  bool disabled = false;
  bool bold = false;
  bool hidden = false;
  bool sorted = false;  // a list that keeps its rows in order of their texts (the locale's order)
  std::vector<std::wstring> rows;
  std::vector<intptr_t> rowData;  // a value for each row
  int selected = -1;              // a drop-down list's chosen row, -1 for none
  bool checked = false;           // a radio button or check box
};

// An area of a template panel painted in a colour of its own under the controls, in the
// panel's logical units.
struct PaintedArea {
  SRect rect;
  unsigned colour;
};

// A picture a template panel draws scaled into a rectangle of its logical units, over its
// painted areas; a missing one is left out.
struct PanelPicture {
  std::shared_ptr<SImage> image;
  SRect rect;
};

// A dialog unit of the templates' 9-point font, in logical units: a quarter of its average
// character width (7) across, an eighth of its height (15) down.
constexpr double kDialogUnitX = 7.0 / 4.0;
constexpr double kDialogUnitY = 15.0 / 8.0;

// A picture of the skin: from the program's folder, as the toolkit looks for it, else from the
// folder the library was loaded from. Null when neither holds it.
std::unique_ptr<SImage> SkinPicture(const wchar_t* relative);

// A one-line edit: typed characters go in at the caret; Backspace, Delete, the arrows, Home
// and End edit and move; a click focuses it and puts the caret there.
class CDialogEdit : public SWindowBase {
 public:
  CDialogEdit() { focusable = 1; }
  std::wstring GetClassName() override { return L"CDialogEdit"; }
  int PreTranslateKey(MSG* message) override;
  int OnLButtonDown(const SEvent& event) override;
  void OnSetFocus() override;
  void OnKillFocus() override { Invalidate(); }
  int GetCursor() override;
  void OnRender(SDC* dc) override;

  const std::wstring& GetText() const { return _text; }
  void SetText(std::wstring text);
  size_t GetCaret() const { return _caret; }

 private:
  // The caret's place from the left edge of the text, logical units.
  double CaretX();

  std::wstring _text;
  size_t _caret = 0;
  wchar_t _highSurrogate = 0;  // the first half of a character typed as two UTF-16 units
};

// A radio button: a round box and its caption; a click checks it and unchecks the others of
// its group. A check box: a square box with a tick when checked; a click flips it.
class CDialogRadio : public SButton {
 public:
  explicit CDialogRadio(bool square = false) : square(square) { kind = kToggleButton; }
  std::wstring GetClassName() override { return square ? L"CDialogCheck" : L"CDialogRadio"; }
  void OnRender(SDC* dc) override;
  void OnSetFocus() override;
  int GetCursor() override { return SetHandCursor(); }
  std::wstring caption;
  const bool square;
};

// A drop-down list: a box with the chosen row's text and an arrow. Up and Down (and the wheel)
// choose the row before or after, Home and End the first and the last; a click the next one,
// round to the first after the last.
class CDialogDropList : public SWindowBase {
 public:
  explicit CDialogDropList(DialogControl& control) : _control(control) { focusable = 1; }
  std::wstring GetClassName() override { return L"CDialogDropList"; }
  int PreTranslateKey(MSG* message) override;
  int OnLButtonDown(const SEvent& event) override;
  int OnMouseWheel(const SEvent& event) override;
  void OnSetFocus() override;
  void OnKillFocus() override { Invalidate(); }
  void OnRender(SDC* dc) override;

 private:
  void Choose(int row);
  DialogControl& _control;  // the panel's, which outlives the node
};

// The toolkit's push button with its skin found as SkinPicture finds it.
class CDialogButton : public STextButton {
 public:
  void OnCreate() override;
  void OnSetFocus() override;
};

// The content of a template dialog. Texts can be set and read before and after its nodes
// exist.
class CTemplatePanel : public SWindowBase, public IButtonDelegate {
 public:
  CTemplatePanel(std::vector<DialogControl> controls, std::shared_ptr<SFont> font);
  ~CTemplatePanel() override;
  std::wstring GetClassName() override { return L"CTemplatePanel"; }
  // Makes the nodes, puts the buttons and edits in the Tab order in table order and focuses
  // the first of them.
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  int OnKeyDown(UINT key, UINT flags) override;
  void Button_Clicked(SButton* button) override;

  // A control's place in the panel, logical units.
  static SRect ControlRect(const DialogControl& control);
  const std::vector<DialogControl>& Controls() const { return _controls; }
  // The node of a control with an id; null before creation and for an unknown id.
  SWindowBase* Node(int id) const;
  // The text of an edit, static text, button or group.
  std::wstring Text(int id) const;
  void SetText(int id, const std::wstring& text);
  bool IsChecked(int id) const;
  // Checks or clears a radio button (the others of the group clear) or a check box, without
  // telling the dialog; before the nodes exist, as they will start.
  void SetCheck(int id, bool checked);
  // Shows or hides a control; a hidden one takes no click.
  void ShowControl(int id, bool show);
  // Push buttons, radio buttons and edits can be disabled; a disabled one takes no click.
  void EnableControl(int id, bool enable);
  bool IsControlEnabled(int id) const;
  // A list's rows: a sorted one puts a new row before the first that comes after it. The
  // row's index.
  int AddRow(int id, const std::wstring& row, intptr_t data = 0);
  std::vector<std::wstring> Rows(int id) const;
  intptr_t RowData(int id, int row) const;
  // A drop-down list's chosen row (-1: none).
  int Selected(int id) const;
  void Select(int id, int row);
  // Appends to a log's (or any control's) text.
  void AppendText(int id, const std::wstring& text);
  // A control of the panel got the focus: Tab goes on from there.
  void Focused(SWindowBase* node);

  // Told the id of each push button, radio button and check box clicked.
  std::function<void(int id)> onCommand;
  // Painted over the face colour, in order, before the controls; then the pictures.
  std::vector<PaintedArea> paintedAreas;
  std::vector<PanelPicture> pictures;

 private:
  DialogControl* Find(int id);
  const DialogControl* Find(int id) const;

  std::vector<DialogControl> _controls;
  std::shared_ptr<SFont> _font;
  std::shared_ptr<SFont> _boldFont;
  SButtonGroup _radios;  // outlives its members
  std::map<int, SWindowBase*> _byId;
  std::map<SButton*, int> _buttonIds;
  std::vector<SWindowBase*> _tabOrder;
  std::vector<std::unique_ptr<SWindowBase>> _nodes;
};

// The caption of a template dialog in its title strip; a press on it moves the window as a
// press on the strip does.
class CCaptionLabel : public SLabel {
 public:
  int OnNcHitTest(const SEvent&) override { return 2; }
};

// A modal template dialog over an owner window (may be null), which is disabled while it
// shows. Its result is what EndDialog was given, IDCANCEL when it was closed otherwise.
class CTemplateDialog : public SPopupDialog {
 public:
  // width and height: the template's size in dialog units.
  CTemplateDialog(std::vector<DialogControl> controls, double width, double height, std::wstring caption,
                  win::LANGID language, HWND owner);
  // The window goes while the content is whole.
  ~CTemplateDialog() override;

  // Shows the dialog and runs its loop until it closes: the result, or -1 when its window
  // could not be made.
  int ShowModal();
  // The result, then the dialog closes; a dialog that is closing keeps its first result.
  void EndDialog(int result);
  // Where a control sits in the dialog's window, logical units.
  static SRect ControlRectInWindow(const DialogControl& control);

  // Called with the id of each push button and radio button clicked; buttons 1 and 2 end the
  // dialog with their ids unless a derived dialog handles them.
  virtual void OnCommand(int id);
  // Escape, the close button or a close from outside while the dialog is not ending: ends it
  // with IDCANCEL unless a derived dialog answers otherwise.
  virtual void OnCancel();
  // The close button of the title strip: as OnCancel.
  void Button_Clicked(SButton* button) override;

  CTemplatePanel panel;
  CCaptionLabel captionLabel;
  int dialogResult = 2;

 protected:
  // Over the owner, once CenterWindow has placed the window on its monitor.
  void PlayShowAnimation() override;
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  HWND _ownerWindow;
  bool _ending = false;
  std::shared_ptr<SFont> _captionFont;
};

// The face of a language's user interface, at the templates' font size.
std::shared_ptr<SFont> DialogFont(win::LANGID language, bool bold = false);

// What a dialog of the library needs of the process that shows it, made for one export call
// and put back as it was afterwards: the UI loop's dispatcher (the library's toolkit is its
// own, so it makes one unless a call already runs), the screen's display values and running
// animations. Installer's thread, which becomes the UI thread meanwhile.
class CDialogHost {
 public:
  CDialogHost();
  ~CDialogHost();
  CDialogHost(const CDialogHost&) = delete;
  CDialogHost& operator=(const CDialogHost&) = delete;
  // Whether a dialog can be shown: without a display nobody could answer it.
  static bool HasDisplay();

 private:
  std::unique_ptr<SDispatcher> _dispatcher;
  int _animations = 0;
};
