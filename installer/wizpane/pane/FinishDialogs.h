// The dialogs at the end of a run and before a removal: uninstall complete, install complete
// with the restart choice or with the shortcut and run choices, reinstall or remove, and the
// removal question. Each reads its choices when it ends with 1. Installer's thread.
#pragma once

#include <vector>

#include "installer/wizpane/pane/CWizpaneDialog.h"

namespace wizpane {

// A finish dialog cannot be cancelled: only Finish (1) ends it.
class CFinishDialogBase : public CWizpaneDialog {
 public:
  using CWizpaneDialog::CWizpaneDialog;
  static constexpr int IDC_TITLE = 2020;
  static constexpr int IDC_TEXT = 2021;
  void OnCancel() override {}

 protected:
  afx_msg int OnCreate(win::CREATESTRUCTW* cs);
  DECLARE_MESSAGE_MAP()
};

// Uninstall complete (template 2017). The mode value is kept and read by nothing.
class CDlgFinish : public CFinishDialogBase {
 public:
  CDlgFinish(win::LANGID language, HWND owner, int mode);
  static std::vector<DialogControl> Template(win::LANGID language);
  int mode = 0;
};

// Install complete with the restart choice (template 2018): restart now is selected first.
class CDlgFinishReboot : public CFinishDialogBase {
 public:
  static constexpr int IDC_RESTART_NOW = 2022;
  static constexpr int IDC_RESTART_LATER = 2023;
  CDlgFinishReboot(win::LANGID language, HWND owner);
  static std::vector<DialogControl> Template(win::LANGID language);
  void OnCommand(int id) override;
  int restartNow = 0;
};

// Install complete with the shortcut and run choices (template 2059), both ticked first.
class CDlgFinishRenewal : public CFinishDialogBase {
 public:
  static constexpr int IDC_SHORTCUT = 2018;
  static constexpr int IDC_RUN = 2022;
  CDlgFinishRenewal(win::LANGID language, HWND owner);
  static std::vector<DialogControl> Template(win::LANGID language);
  void OnCommand(int id) override;
  int shortcut = 0, run = 0, third = 0;
};

// Reinstall or remove (template 2019): Next (1) with the choice, Cancel (2) after the exit
// question; Back is disabled.
class CDlgMaintenance : public CWizpaneDialog {
 public:
  static constexpr int IDC_REINSTALL = 2031;
  static constexpr int IDC_REMOVE = 2032;
  static constexpr int IDC_BACK = 3;
  CDlgMaintenance(win::LANGID language, HWND owner);
  static std::vector<DialogControl> Template(win::LANGID language);
  void OnCommand(int id) override;
  void OnCancel() override;
  int reinstall = 0;
};

// The removal question (template 2029): Yes (button 6) ends with 1, No (7) and the close box
// with 2. The driver box is hidden, so it is never ticked.
class CDlgQuestionRemove : public CWizpaneDialog {
 public:
  static constexpr int IDC_REMOVE_DRIVER = 2018;
  static constexpr int IDC_DELETE_TEMPORARY = 2019;
  static constexpr int IDC_YES = 6;
  static constexpr int IDC_NO = 7;
  CDlgQuestionRemove(win::LANGID language, HWND owner, int driverOptionEnabled);
  static std::vector<DialogControl> Template(win::LANGID language, int driverOptionEnabled);
  void OnCommand(int id) override;
  int removeDriver = 0, deleteTemporary = 0;
};

}  // namespace wizpane
