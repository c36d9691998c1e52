#include "installer/wizpane/pane/CCheckConnectedPhone.h"

#include <functional>

#include "installer/wizpane/pane/CWizpaneApp.h"
#include "installer/wizpane/pane/StringTable.h"
#include "platform/afx/Dialog.h"
#include "platform/afx/MessageBox.h"
#include "platform/afx/MessageCrackers.h"
#include "platform/text/Format.h"
#include "platform/win/Input.h"
#include "platform/win/Timers.h"

namespace wizpane {
namespace {

using K = ControlKind;

// The phones of the maker, by product id.
constexpr uint16_t kFirstPhoneProduct = 0x6860;
constexpr int kPhoneProducts = 36;

int AskWithTheDialog(win::LANGID language) {
  if (!CDialogHost::HasDisplay()) {
    // Nobody can be asked, and the phone is still there: the setup must not go on.
    Trace(L"[PellowInstaller] a phone is connected and there is no display to ask on\n");
    return CDlgCheckConnectedPhone::IDC_EXIT;
  }
  CDialogHost host;
  CDlgCheckConnectedPhone dialog(language, win::GetActiveWindow());
  return dialog.ShowModal();
}

}  // namespace

bool IsMakersPhone(uint16_t productId) {
  return productId >= kFirstPhoneProduct && productId < kFirstPhoneProduct + kPhoneProducts;
}

// --- CCheckConnectedPhone ----------------------------------------------------------------------

CCheckConnectedPhone::CCheckConnectedPhone(Mode mode, win::LANGID language)
    : askUser(AskWithTheDialog), mode(mode), language(language) {}

CCheckConnectedPhone::~CCheckConnectedPhone() { enumerator.ReleaseWalk(tree); }

void CCheckConnectedPhone::CreateDeviceTree() {
  periodic = 0;
  result = kNoDecision;
}

int CCheckConnectedPhone::Run() {
  CreateDeviceTree();
  do ScanUsbDevices();
  while (result == kScanAgain);
  enumerator.ReleaseWalk(tree);
  root = nullptr;
  return result;
}

void CCheckConnectedPhone::ScanUsbDevices() {
  tree.SelectItem(nullptr);
  if (root) {
    enumerator.ReleaseWalk(tree);
    root = nullptr;
  }
  result = kNoDecision;
  root = tree.InsertItem(L"My Computer", 0, CDeviceTree::TVI_ROOT, CDeviceTree::Place::kFirst);
  if (!root) return;
  enumerator.ScanControllers(tree, root);
  const std::wstring counts =
      win::FormatW(L"Pre-Device Connected : %d, Device Connected : %d, Hubs Connected: %d\r\n",
                   enumerator.previousDeviceCount, enumerator.deviceCount, enumerator.hubCount);
  Trace(counts);
  if (mode == Mode::kTest && log) log(counts);
  tree.SelectItem(root);
  std::function<void(HTREEITEM)> visit = [&](HTREEITEM item) {
    for (; item; item = tree.GetNextSiblingItem(item)) {
      visit(tree.GetChildItem(item));
      CheckDeviceItem(item);
    }
  };
  visit(tree.GetChildItem(root));
}

void CCheckConnectedPhone::CheckDeviceItem(HTREEITEM item) {
  // After the first decision of a scan the other items are passed over.
  if (mode != Mode::kTest && result != kNoDecision) return;
  const UsbItemRecord* record = RecordOf(tree, item);
  if (!record || record->kind != UsbItemRecord::kDevice) return;
  const auto& connection = static_cast<const DeviceRecord*>(record)->connection;
  if (connection.DeviceDescriptor.idVendor != kMakerVendorId) return;
  const uint16_t product = connection.DeviceDescriptor.idProduct;
  Trace(win::FormatW(L"[PellowInstaller] device pid = 0x%x\n", unsigned(product)));
  if (IsMakersPhone(product)) OnPhoneFound();
}

void CCheckConnectedPhone::OnPhoneFound() {
  switch (mode) {
    case Mode::kTest:
      if (log) log(L"***** Find morvane device *****\r\n");
      break;
    case Mode::kAsking: {
      const int answer = askUser(language);
      if (answer == CDlgCheckConnectedPhone::kRetry)
        result = kScanAgain;
      else if (answer == CDlgCheckConnectedPhone::IDC_EXIT)
        result = kStop;
      break;
    }
    case Mode::kSilent:
      found = 1;
      result = kStop;
      break;
  }
}

// --- CDlgCheckConnectedPhone -------------------------------------------------------------------

std::vector<DialogControl> CDlgCheckConnectedPhone::Template(win::LANGID language) {
  auto text = [&](unsigned id) { return LoadDialogString(language, id, kPhoneDialogProductText); };
  std::vector<DialogControl> controls = {
      {0, K::kLine, 0, 35, 333, 1, L""},
      {0, K::kLine, 0, 188, 333, 1, L""},
      {IDC_TITLE, K::kText, 9, 3, 221, 12, text(IDS_CHECKING_DEVICE), false, true},
      {IDC_SUBTITLE, K::kText, 16, 14, 288, 19, text(IDS_PHONE_CONNECTED)},
      {IDC_NOTICE, K::kText, 18, 49, 291, 24, text(IDS_PHONE_CONNECTED_NOTICE)},
      {IDC_DEVICES, K::kListBox, 16, 78, 298, 99, L""},
      {IDC_RETRY, K::kDefaultButton, 64, 202, 76, 14, text(IDS_RETRY)},
      {IDC_IGNORE, K::kButton, 144, 202, 76, 14, text(IDS_IGNORE), true},
      {IDC_EXIT, K::kButton, 224, 202, 76, 14, text(IDS_EXIT)},
  };
  controls[5].sorted = true;
  controls[5].rows.push_back(text(IDS_MOBILE_DEVICE));
  return controls;
}

CDlgCheckConnectedPhone::CDlgCheckConnectedPhone(win::LANGID language, HWND owner)
    : CWizpaneDialog(Template(language), 333, 226, language, owner) {}

void CDlgCheckConnectedPhone::OnCommand(int id) {
  if (id == IDC_RETRY)
    EndDialog(kRetry);
  else if (id == IDC_EXIT)
    OnCancel();
}

void CDlgCheckConnectedPhone::OnCancel() {
  if (ConfirmExit()) EndDialog(IDC_EXIT);
}

// --- CCheckPhoneTestWindow ---------------------------------------------------------------------

using namespace win;

BEGIN_MESSAGE_MAP(CCheckPhoneTestWindow, CTemplateDialog)
ON_WM_TIMER()
ON_WM_DESTROY()
END_MESSAGE_MAP()

std::vector<DialogControl> CCheckPhoneTestWindow::Template() {
  return {
      {IDC_LOG, K::kLog, 7, 7, 319, 200, L""},
      {IDC_PERIODIC, K::kButton, 336, 14, 50, 14, L"Start"},
      {IDC_SCAN_ONCE, K::kButton, 336, 39, 50, 14, L"Scan once"},
      {IDC_SHOW_DIALOG, K::kButton, 336, 64, 50, 14, L"Dialog"},
      {IDC_CLOSE, K::kDefaultButton, 336, 175, 50, 14, L"Close"},
  };
}

CCheckPhoneTestWindow::CCheckPhoneTestWindow(win::LANGID language, HWND parent)
    : CTemplateDialog(Template(), 393, 214, L"Check connected morvane phone", language, parent),
      check(CCheckConnectedPhone::Mode::kTest, language) {
  check.log = [this](const std::wstring& line) { panel.AppendText(IDC_LOG, line); };
  check.CreateDeviceTree();
}

void CCheckPhoneTestWindow::OnCommand(int id) {
  switch (id) {
    case IDC_SCAN_ONCE:
      check.ScanUsbDevices();
      return;
    case IDC_PERIODIC:
      check.periodic = !check.periodic;
      if (check.periodic)
        win::SetTimer(m_hWnd, kScanTimer, 1000, nullptr);
      else
        win::KillTimer(m_hWnd, kScanTimer);
      panel.SetText(IDC_PERIODIC, check.periodic ? L"Stop" : L"Start");
      return;
    case IDC_SHOW_DIALOG: {
      CDlgCheckConnectedPhone dialog(check.language, m_hWnd);
      const int answer = dialog.ShowModal();
      TheWizpaneApp().DoMessageBox(win::FormatW(L"nResult : %d", answer), win::MB_OK);
      return;
    }
    case IDC_CLOSE:
      EndDialog(IDOK);
      return;
    default:
      return;
  }
}

void CCheckPhoneTestWindow::OnTimer(UINT_PTR id) {
  if (id == kScanTimer) {
    check.ScanUsbDevices();
    return;
  }
  CTemplateDialog::OnTimer(id);
}

void CCheckPhoneTestWindow::OnDestroy() {
  win::KillTimer(m_hWnd, kScanTimer);
  CTemplateDialog::OnDestroy();
}

}  // namespace wizpane
