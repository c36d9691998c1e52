#include "installer/wizpane/pane/SetupDialogs.h"

#include "installer/wizpane/Wizpane.h"
#include "platform/text/Convert.h"
#include "toolkit/rendering/SImage.h"

namespace wizpane {
namespace {

using K = ControlKind;
using namespace win;

}  // namespace

const std::vector<LanguageEntry>& LanguageList() {
  static const std::vector<LanguageEntry> list = {
      {134, 1025}, {135, 1026}, {136, 1029}, {137, 1030}, {138, 1031}, {139, 1032}, {140, 2057},
      {141, 1033}, {142, 3082}, {143, 2058}, {144, 1035}, {145, 3084}, {146, 1036}, {147, 1037},
      {148, 1081}, {149, 1050}, {150, 1038}, {151, 1057}, {152, 1040}, {153, 1041}, {154, 1042},
      {155, 1086}, {156, 1044}, {157, 1043}, {158, 1045}, {159, 1046}, {160, 2070}, {161, 1048},
      {162, 1049}, {163, 1051}, {164, 1053}, {165, 1054}, {166, 1055}, {167, 1058}, {168, 1066},
      {169, 2052}, {170, 3076}, {171, 1028}, {274, 1061}, {273, 1062}, {272, 1063}, {289, 1060},
  };
  return list;
}

// --- CDlgPellowSelectLanguage ------------------------------------------------------------------

std::vector<DialogControl> CDlgPellowSelectLanguage::Template(LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  DialogControl languages{IDC_LANGUAGES, K::kDropList, 47, 47, 241, 150, L""};
  languages.sorted = true;
  return {
      {2009, K::kText, 45, 17, 242, 24, text(203)},
      languages,
      {IDOK, K::kDefaultButton, 188, 69, 50, 14, text(194)},
      {IDCANCEL, K::kButton, 240, 69, 50, 14, text(195)},
  };
}

CDlgPellowSelectLanguage::CDlgPellowSelectLanguage(LANGID language, HWND owner)
    : CWizpaneDialog(Template(language ? language : ThreadLanguage()), 304, 93,
                     language ? language : ThreadLanguage(), owner),
      chosen(this->language) {
  for (const LanguageEntry& entry : LanguageList())
    panel.AddRow(IDC_LANGUAGES, LoadDialogString(this->language, entry.nameId), entry.language);
  const std::vector<std::wstring> rows = panel.Rows(IDC_LANGUAGES);
  for (int row = 0; row < int(rows.size()); ++row)
    if (panel.RowData(IDC_LANGUAGES, row) == this->language) {
      panel.Select(IDC_LANGUAGES, row);
      break;
    }
}

void CDlgPellowSelectLanguage::OnCommand(int id) {
  if (id == IDOK) {
    const int row = panel.Selected(IDC_LANGUAGES);
    chosen = row < 0 ? -1 : int(panel.RowData(IDC_LANGUAGES, row));
    EndDialog(IDOK);
  } else if (id == IDCANCEL) {
    OnCancel();
  }
}

void CDlgPellowSelectLanguage::OnCancel() {
  if (ConfirmExit()) EndDialog(IDCANCEL);
}

// --- CDlgFileInUse -----------------------------------------------------------------------------

std::vector<DialogControl> CDlgFileInUse::Template(LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  DialogControl programs{IDC_PROGRAMS, K::kListBox, 16, 78, 298, 99, L""};
  programs.sorted = true;
  return {
      {0, K::kLine, 0, 34, 333, 1, L""},
      {0, K::kLine, 0, 188, 333, 1, L""},
      {2023, K::kText, 9, 3, 221, 12, text(173), false, true},
      {2024, K::kText, 16, 15, 288, 21, text(204)},
      {2028, K::kText, 18, 49, 291, 24, text(174)},
      programs,
      {IDC_RETRY, K::kDefaultButton, 171, 202, 50, 14, text(175)},
      {IDOK, K::kButton, 221, 202, 50, 14, text(176), true},
      {IDCANCEL, K::kButton, 274, 202, 50, 14, text(177)},
  };
}

std::vector<std::wstring> CDlgFileInUse::SplitPrograms(std::wstring list) {
  const size_t first = list.find_first_not_of(L',');
  if (first == std::wstring::npos) return {std::wstring()};
  list = list.substr(first, list.find_last_not_of(L',') - first + 1);
  std::vector<std::wstring> rows;
  for (size_t comma; !list.empty() && (comma = list.find(L',')) != std::wstring::npos;) {
    rows.push_back(list.substr(0, comma));
    list.erase(0, comma + 1);
  }
  rows.push_back(list);
  return rows;
}

CDlgFileInUse::CDlgFileInUse(LANGID language, HWND owner, const std::wstring& programs)
    : CWizpaneDialog(Template(language), 333, 226, language, owner) {
  for (const std::wstring& row : SplitPrograms(programs)) panel.AddRow(IDC_PROGRAMS, row);
}

void CDlgFileInUse::OnCommand(int id) {
  if (id == IDC_RETRY)
    EndDialog(kRetry);
  else if (id == IDCANCEL)
    OnCancel();
}

void CDlgFileInUse::OnCancel() {
  if (ConfirmExit()) EndDialog(IDCANCEL);
}

// --- CDlgSelectOption --------------------------------------------------------------------------

std::vector<DialogControl> CDlgSelectOption::Template(LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id); };
  return {
      {0, K::kLine, 0, 34, 333, 1, L""},
      {0, K::kLine, 0, 241, 333, 1, L""},
      {2048, K::kText, 3, 4, 295, 12, text(297), false, true},
      {2049, K::kText, 9, 16, 288, 17, text(298)},
      {0, K::kGroup, 8, 44, 309, 187, L""},
      {IDC_DRIVER, K::kCheck, 15, 60, 290, 8, text(299), false, true},
      {2052, K::kText, 27, 73, 286, 25, text(300)},
      {IDC_CODEC, K::kCheck, 15, 104, 290, 8, text(301), false, true},
      {2054, K::kText, 27, 117, 286, 25, text(302)},
      {IDC_AIR_MESSAGE, K::kCheck, 15, 144, 290, 8, text(303), false, true},
      {2056, K::kText, 27, 158, 286, 25, text(304)},
      {IDC_OFFLINE_NOTICE, K::kText, 27, 184, 231, 36, text(313)},
      {IDC_RETRY, K::kButton, 263, 192, 50, 14, text(175)},
      {IDOK, K::kDefaultButton, 221, 250, 50, 14, text(194)},
      {IDC_SKIP, K::kButton, 274, 250, 50, 14, text(316)},
  };
}

CDlgSelectOption::CDlgSelectOption(LANGID language, HWND owner, int internet, int codecNeeded)
    : CWizpaneDialog(Template(language), 333, 275, language, owner), internet(internet), codecNeeded(codecNeeded) {
  if (!internet) {
    for (int id : {int(IDOK), IDC_DRIVER, 2052, IDC_CODEC, 2054, IDC_AIR_MESSAGE, 2056})
      panel.EnableControl(id, false);
    // The warning at its natural size, 5 units left of the notice, at the notice's top.
    std::shared_ptr<SImage> warning = LoadPngResource(2060);
    if (warning) {
      const SRect notice = DialogUnits(27, 184, 231, 36);
      const double width = warning->GetPixelWidth() / warning->GetScale();
      const double height = warning->GetPixelHeight() / warning->GetScale();
      panel.pictures.push_back(
          {warning, SRect(notice.left - 5 - width, notice.top, notice.left - 5, notice.top + height)});
    }
  } else {
    if (!codecNeeded)
      for (int id : {IDC_CODEC, 2054}) {
        panel.EnableControl(id, false);
        panel.ShowControl(id, false);
      }
    for (int id : {IDC_RETRY, IDC_OFFLINE_NOTICE}) {
      panel.EnableControl(id, false);
      panel.ShowControl(id, false);
    }
  }
  // The messaging add-on is not offered.
  panel.ShowControl(IDC_AIR_MESSAGE, false);
  panel.ShowControl(2056, false);
  panel.SetCheck(IDC_DRIVER, false);
  panel.SetCheck(IDC_CODEC, internet != 0);
  panel.SetCheck(IDC_AIR_MESSAGE, false);
  UpdateButtons();
}

void CDlgSelectOption::UpdateButtons() {
  const bool chosen = panel.IsChecked(IDC_DRIVER) || panel.IsChecked(IDC_AIR_MESSAGE) ||
                      (codecNeeded && panel.IsChecked(IDC_CODEC));
  panel.EnableControl(IDOK, chosen);
  panel.EnableControl(IDC_SKIP, !chosen);
}

void CDlgSelectOption::OnCommand(int id) {
  switch (id) {
    case IDC_DRIVER:
    case IDC_CODEC:
    case IDC_AIR_MESSAGE:
      UpdateButtons();
      return;
    case IDOK:
      driver = panel.IsChecked(IDC_DRIVER) ? 1 : 0;
      codec = panel.IsChecked(IDC_CODEC) ? 1 : 0;
      airMessage = panel.IsChecked(IDC_AIR_MESSAGE) ? 1 : 0;
      EndDialog(IDOK);
      return;
    case IDC_SKIP:
      EndDialog(IDC_SKIP);
      return;
    case IDC_RETRY:
      EndDialog(kRetry);
      return;
    default:
      return;
  }
}

}  // namespace wizpane

// --- Exports -----------------------------------------------------------------------------------

using namespace wizpane;

int PellowLanguageDialog(void* parent, unsigned int language, int* chosen) {
  return ShowExportDialog<CDlgPellowSelectLanguage>(
      L"PellowLanguageDialog",
      [&](CDlgPellowSelectLanguage& d) {
        if (chosen) *chosen = d.chosen;
      },
      LANGID(language), static_cast<HWND>(parent));
}

int PellowFileInUseDialog(void* parent, unsigned int language, const char* programs) {
  std::wstring list;
  const auto value = reinterpret_cast<uintptr_t>(programs);
  if (value >= 1 && value <= 0xFFFF)
    list = LoadDialogString(0, unsigned(value));  // a string id, as the framework reads one
  else if (programs)
    list = win::Utf8ToWide(programs);
  return ShowExportDialog<CDlgFileInUse>(L"PellowFileInUseDialog", {}, LANGID(language), static_cast<HWND>(parent),
                                         list);
}

int PellowSelectOptionDialog(void* parent, unsigned int language, int* driver, int* codec, int* airMessage,
                             int internet, int codecNeeded) {
  return ShowExportDialog<CDlgSelectOption>(
      L"PellowSelectOptionDialog",
      [&](CDlgSelectOption& d) {
        if (driver) *driver = d.driver;
        if (codec) *codec = d.codec;
        if (airMessage) *airMessage = d.airMessage;
      },
      LANGID(language), static_cast<HWND>(parent), internet, codecNeeded);
}
