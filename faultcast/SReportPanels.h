// How the error reporter's window looks: the four panels it shows one at a time. The
// progress panel's look over the collection (SReportErrorPanel holds its logic), the issue
// panel with the archive's path and the Report Issue button, the failed panel with its OK
// button, and the notice that appears near the taskbar once the support page was opened.
// Their buttons reach the window through IReportPanelHost. UI thread.
#pragma once

#include <memory>
#include <string>

#include "faultcast/IReportPanelHost.h"
#include "faultcast/SReportErrorPanel.h"
#include "toolkit/controls/SImageButton.h"
#include "toolkit/controls/SProgressBar.h"
#include "toolkit/controls/STextButton.h"
#include "toolkit/core/SWindowBase.h"

class SFont;
class SImage;

// The panels' colours.
constexpr unsigned kReportPanelBackground = 0xF6F6F6;
constexpr unsigned kReportNoticeBackground = 0x3E3E3E;
constexpr unsigned kReportMainText = 0x252525;

// The progress panel: title, the note that the phone makes a report too (only while its
// support app takes part), the bar, the percent and Cancel.
class SReportErrorPanelView : public SWindowBase, public IButtonDelegate {
 public:
  explicit SReportErrorPanelView(SReportErrorPanel& panel);
  ~SReportErrorPanelView() override;
  std::wstring GetClassName() override { return L"SReportErrorPanel"; }
  void OnCreate() override;
  // The first show starts the collection.
  void OnLoad() override;
  void OnRender(SDC* dc) override;
  void OnSize(int width, int height) override;
  // "Button_Cancel": the collection's Cancel.
  void Button_Clicked(SButton* button) override;
  // The bar follows the collection; the panel is drawn again.
  void Refresh();

  SProgressBar bar;
  SImageTextButton cancelButton;

 private:
  SReportErrorPanel& _panel;
  std::wstring _title, _note;
  std::shared_ptr<SFont> _percentFont, _noteFont, _buttonFont, _titleFont;
};

// The issue panel: the body, "Error report path" with the toggle that shows or hides the path
// line below it, and Report Issue, which opens the support page (UM_SHOW_NOTICE_PANEL).
class SReportIssuePanel : public SWindowBase, public IButtonDelegate {
 public:
  explicit SReportIssuePanel(IReportPanelHost& host);
  ~SReportIssuePanel() override;
  std::wstring GetClassName() override { return L"SReportIssuePanel"; }
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  void OnSize(int width, int height) override;
  void Button_Clicked(SButton* button) override;
  void SetCompressedFilePath(const CString& path);
  const CString& GetCompressedFilePath() const { return _path; }

  SImageTextButton reportButton;
  SCheckButtonEx toggleButton;

 private:
  IReportPanelHost& _host;
  CString _path;
  std::wstring _body, _label;
  std::unique_ptr<SImage> _arrows[8];  // down: normal, over, pressed, disabled; then up
  std::shared_ptr<SFont> _pathFont, _labelFont, _buttonFont, _bodyFont;
};

// The failed panel: the message and OK, which deletes whatever is at the archive's path and
// closes (UM_CLOSE_REPORT_WINDOW).
class SReportFailedPanel : public SWindowBase, public IButtonDelegate {
 public:
  explicit SReportFailedPanel(IReportPanelHost& host);
  ~SReportFailedPanel() override;
  std::wstring GetClassName() override { return L"SReportFailedPanel"; }
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  void OnSize(int width, int height) override;
  void Button_Clicked(SButton* button) override;

  SImageTextButton okButton;

 private:
  IReportPanelHost& _host;
  std::wstring _message;
  std::shared_ptr<SFont> _messageFont, _buttonFont;
};

// The notice near the taskbar: the logo, "Kelda for PC" and that the log is on the desktop.
class SReportNoticePanel : public SWindowBase, public IButtonDelegate {
 public:
  SReportNoticePanel();
  ~SReportNoticePanel() override;
  std::wstring GetClassName() override { return L"SReportNoticePanel"; }
  void OnCreate() override;
  void OnRender(SDC* dc) override;
  void Button_Clicked(SButton* button) override;

 private:
  std::wstring _title, _body;
  std::unique_ptr<SImage> _logo;
  std::shared_ptr<SFont> _bodyFont, _unusedFont, _titleFont;
};
