#include "installer/wizpane/pane/FinishDialogs.h"

#include "installer/wizpane/Wizpane.h"
#include "platform/afx/MessageCrackers.h"
#include "toolkit/rendering/SImage.h"

namespace wizpane {
namespace {

using K = ControlKind;

// The button rows along the bottom of the templates keep the dialog's own face colour.
SRect PageAbove(double width, double height, double bottomPixels) {
  const SRect whole = DialogUnits(0, 0, width, height);
  return SRect(0, 0, whole.right, whole.bottom - bottomPixels);
}

}  // namespace

using namespace win;

BEGIN_MESSAGE_MAP(CFinishDialogBase, CWizpaneDialog)
ON_WM_CREATE()
END_MESSAGE_MAP()

int CFinishDialogBase::OnCreate(win::CREATESTRUCTW* cs) {
  if (CWizpaneDialog::OnCreate(cs) == -1) return -1;
  // Nothing but Finish ends it, so it shows no close box.
  titleBar.closeButton.SetVisible(0);
  return 0;
}

// --- CDlgFinish --------------------------------------------------------------------------------

std::vector<DialogControl> CDlgFinish::Template(LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  return {
      {IDC_TITLE, K::kText, 17, 28, 286, 13, text(268), false, true},
      {IDC_TEXT, K::kText, 17, 44, 286, 8, text(266)},
      {0, K::kLine, 0, 84, 303, 1, L""},
      {IDOK, K::kDefaultButton, 121, 88, 62, 14, text(182)},
      {IDCANCEL, K::kButton, 0, 90, 50, 14, L"", true, false, true},
  };
}

CDlgFinish::CDlgFinish(LANGID language, HWND owner, int mode)
    : CFinishDialogBase(Template(language), 303, 104, language, owner), mode(mode) {
  // Set again as the dialog starts: no text depends on it.
  this->mode = 0;
  panel.paintedAreas.push_back({PageAbove(303, 104, 32), kPageColour});
}

// --- CDlgFinishReboot --------------------------------------------------------------------------

std::vector<DialogControl> CDlgFinishReboot::Template(LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  return {
      {0, K::kLine, 0, 188, 336, 1, L""},
      {IDC_TITLE, K::kText, 121, 10, 194, 16, text(178), false, true},
      {IDC_TEXT, K::kText, 121, 36, 200, 28, text(184)},
      {IDC_RESTART_NOW, K::kRadio, 124, 82, 201, 25, text(185)},
      {IDC_RESTART_LATER, K::kRadio, 124, 108, 201, 26, text(186)},
      {IDOK, K::kDefaultButton, 277, 204, 50, 14, text(182)},
      {IDCANCEL, K::kButton, 0, 212, 50, 14, L"", true, false, true},
  };
}

CDlgFinishReboot::CDlgFinishReboot(LANGID language, HWND owner)
    : CFinishDialogBase(Template(language), 336, 226, language, owner) {
  // The white rectangle 2019 beside the (left) picture.
  panel.paintedAreas.push_back({DialogUnits(110, 0, 226, 188), kWhite});
  panel.SetCheck(IDC_RESTART_NOW, true);
}

void CDlgFinishReboot::OnCommand(int id) {
  if (id != IDOK) return;
  restartNow = panel.IsChecked(IDC_RESTART_NOW) ? 1 : 0;
  EndDialog(IDOK);
}

// --- CDlgFinishRenewal -------------------------------------------------------------------------

std::vector<DialogControl> CDlgFinishRenewal::Template(LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  return {
      {IDC_TITLE, K::kText, 14, 12, 211, 12, text(178), false, true},
      {IDC_TEXT, K::kText, 14, 29, 211, 11, text(179)},
      {2063, K::kLine, 10, 49, 285, 1, L""},
      {IDC_SHORTCUT, K::kCheck, 99, 69, 188, 11, text(180)},
      {IDC_RUN, K::kCheck, 99, 87, 188, 11, text(181)},
      {2062, K::kLine, 0, 117, 303, 1, L""},
      {IDOK, K::kDefaultButton, 121, 122, 62, 14, text(182)},
      {IDCANCEL, K::kButton, 0, 122, 50, 14, L"", true, false, true},
  };
}

CDlgFinishRenewal::CDlgFinishRenewal(LANGID language, HWND owner)
    : CFinishDialogBase(Template(language), 303, 138, language, owner) {
  panel.paintedAreas.push_back({PageAbove(303, 138, 36), kPageColour});
  // Drawn scaled into its 60 x 60 square.
  panel.pictures.push_back({LoadPngResource(2037), SRect(48, 99, 108, 159)});
  panel.SetCheck(IDC_SHORTCUT, true);
  panel.SetCheck(IDC_RUN, true);
}

void CDlgFinishRenewal::OnCommand(int id) {
  if (id != IDOK) return;
  shortcut = panel.IsChecked(IDC_SHORTCUT) ? 1 : 0;
  run = panel.IsChecked(IDC_RUN) ? 1 : 0;
  third = 0;
  EndDialog(IDOK);
}

// --- CDlgMaintenance ---------------------------------------------------------------------------

std::vector<DialogControl> CDlgMaintenance::Template(LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  return {
      {0, K::kLine, 0, 34, 333, 1, L""},
      {0, K::kLine, 0, 188, 333, 1, L""},
      {2023, K::kText, 9, 4, 221, 12, text(196), false, true},
      {2024, K::kText, 9, 14, 288, 22, L"", false, false, true},
      {2028, K::kText, 16, 44, 296, 24, text(197)},
      {IDC_REINSTALL, K::kRadio, 20, 81, 223, 11, text(198)},
      {2029, K::kText, 66, 98, 255, 18, text(200)},
      {IDC_REMOVE, K::kRadio, 22, 124, 223, 11, text(199)},
      {2030, K::kText, 66, 142, 255, 18, text(201)},
      {IDC_BACK, K::kButton, 171, 202, 50, 14, text(193), true},
      {IDOK, K::kDefaultButton, 221, 202, 50, 14, text(194)},
      {IDCANCEL, K::kButton, 274, 202, 50, 14, text(195)},
  };
}

CDlgMaintenance::CDlgMaintenance(LANGID language, HWND owner)
    : CWizpaneDialog(Template(language), 333, 226, language, owner) {
  panel.SetCheck(IDC_REINSTALL, true);
}

void CDlgMaintenance::OnCommand(int id) {
  if (id == IDOK) {
    reinstall = panel.IsChecked(IDC_REINSTALL) ? 1 : 0;
    EndDialog(IDOK);
  } else if (id == IDCANCEL) {
    OnCancel();
  }
}

void CDlgMaintenance::OnCancel() {
  if (ConfirmExit()) EndDialog(IDCANCEL);
}

// --- CDlgQuestionRemove ------------------------------------------------------------------------

std::vector<DialogControl> CDlgQuestionRemove::Template(LANGID language, int driverOptionEnabled) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  return {
      {2035, K::kText, 10, 15, 262, 8, text(275)},
      {IDC_REMOVE_DRIVER, K::kCheck, 21, 34, 250, 10, text(287), !driverOptionEnabled, false, true},
      {IDC_DELETE_TEMPORARY, K::kCheck, 21, 34, 250, 10, text(295)},
      {IDC_YES, K::kDefaultButton, 163, 74, 50, 14, text(260)},
      {IDC_NO, K::kButton, 219, 74, 50, 14, text(288)},
  };
}

CDlgQuestionRemove::CDlgQuestionRemove(LANGID language, HWND owner, int driverOptionEnabled)
    : CWizpaneDialog(Template(language, driverOptionEnabled), 286, 95, language, owner) {
  // White from the top down to 10 pixels above the Yes button.
  const SRect whole = DialogUnits(0, 0, 286, 95);
  panel.paintedAreas.push_back({SRect(0, 0, whole.right, DialogUnits(163, 74, 50, 14).top - 10), kWhite});
}

void CDlgQuestionRemove::OnCommand(int id) {
  if (id == IDC_YES) {
    removeDriver = panel.IsControlEnabled(IDC_REMOVE_DRIVER) && panel.IsChecked(IDC_REMOVE_DRIVER) ? 1 : 0;
    deleteTemporary = panel.IsChecked(IDC_DELETE_TEMPORARY) ? 1 : 0;
    EndDialog(IDOK);
  } else if (id == IDC_NO) {
    EndDialog(IDCANCEL);
  }
}

}  // namespace wizpane

// --- Exports -----------------------------------------------------------------------------------

using namespace wizpane;

namespace {
void Put(int* out, int value) {
  if (out) *out = value;
}
}  // namespace

int PellowFinishDialog(void* parent, unsigned int language) {
  return ShowExportDialog<CDlgFinish>(L"PellowFinishDialog", {}, LANGID(language), static_cast<HWND>(parent), 1);
}

int PellowUninstallFinishDialog(void* parent, unsigned int language) {
  return ShowExportDialog<CDlgFinish>(L"PellowUninstallFinishDialog", {}, LANGID(language),
                                      static_cast<HWND>(parent), 0);
}

int PellowFinishRebootDialog(void* parent, unsigned int language, int* restartNow) {
  return ShowExportDialog<CDlgFinishReboot>(
      L"PellowFinishRebootDialog", [&](CDlgFinishReboot& d) { Put(restartNow, d.restartNow); }, LANGID(language),
      static_cast<HWND>(parent));
}

int PellowFinishDialogRenewal(void* parent, unsigned int language, int* shortcut, int* run, int* third) {
  return ShowExportDialog<CDlgFinishRenewal>(
      L"PellowFinishDialogRenewal",
      [&](CDlgFinishRenewal& d) {
        Put(shortcut, d.shortcut);
        Put(run, d.run);
        Put(third, d.third);
      },
      LANGID(language), static_cast<HWND>(parent));
}

int PellowMaintenanceDialog(void* parent, unsigned int language, int* reinstall) {
  return ShowExportDialog<CDlgMaintenance>(
      L"PellowMaintenanceDialog", [&](CDlgMaintenance& d) { Put(reinstall, d.reinstall); }, LANGID(language),
      static_cast<HWND>(parent));
}

int PellowQuestionRemoveDialog(void* parent, unsigned int language, int* removeDriver, int* deleteTemporary,
                               int driverOptionEnabled) {
  return ShowExportDialog<CDlgQuestionRemove>(
      L"PellowQuestionRemoveDialog",
      [&](CDlgQuestionRemove& d) {
        Put(removeDriver, d.removeDriver);
        Put(deleteTemporary, d.deleteTemporary);
      },
      LANGID(language), static_cast<HWND>(parent), driverOptionEnabled);
}
