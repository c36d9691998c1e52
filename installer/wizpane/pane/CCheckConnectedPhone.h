// The check for a phone of the maker on USB: scans of the USB tree whose device items are
// tested against the maker's vendor id and phone product ids, and what a found phone leads to
// in each mode: the silent answer, the dialog that asks the user to disconnect it, or a line
// in the test window's log. Installer's thread; the dialogs run inside the scan.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "installer/dialogs/DialogTemplate.h"
#include "installer/wizpane/pane/CWizpaneDialog.h"
#include "installer/wizpane/pane/CDeviceTree.h"
#include "installer/wizpane/pane/CUSBEnumerator.h"
#include "platform/text/Locale.h"

namespace wizpane {

// The maker's USB vendor id and whether a product id is one of its phones.
constexpr uint16_t kMakerVendorId = 0x04E8;
bool IsMakersPhone(uint16_t productId);

class CCheckConnectedPhone {
 public:
  enum class Mode { kSilent, kAsking, kTest };
  enum Result { kNoDecision = 0, kScanAgain = 1, kStop = 2 };

  CCheckConnectedPhone(Mode mode, win::LANGID language);
  ~CCheckConnectedPhone();
  CCheckConnectedPhone(const CCheckConnectedPhone&) = delete;
  CCheckConnectedPhone& operator=(const CCheckConnectedPhone&) = delete;

  // Clears the periodic flag and the result; the tree starts empty.
  void CreateDeviceTree();
  // One scan: the earlier walk released, the root "My Computer", the walk, the counts traced,
  // then every item below the root tested, children before their item.
  void ScanUsbDevices();
  // Scans while a scan ends with kScanAgain; the result of the last one.
  int Run();
  void CheckDeviceItem(HTREEITEM item);
  void OnPhoneFound();

  // Asks the user to disconnect the phone: 4 Retry, 2 Exit; by default the phone dialog, which
  // answers 2 when there is no display to show it on.
  std::function<int(win::LANGID)> askUser;
  // Test mode: where the scan's lines go (the test window's log).
  std::function<void(const std::wstring&)> log;

  const Mode mode;
  const win::LANGID language;
  int result = kNoDecision;
  int found = 0;
  int periodic = 0;
  CDeviceTree tree;
  HTREEITEM root = nullptr;
  CUSBEnumerator enumerator;
};

// The dialog that asks to disconnect the phone (template 2031): Retry ends it with 4, Exit and
// closing ask whether to leave the setup and end it with 2 on Yes; Ignore is disabled.
class CDlgCheckConnectedPhone : public CWizpaneDialog {
 public:
  static constexpr int IDC_TITLE = 2023;
  static constexpr int IDC_SUBTITLE = 2024;
  static constexpr int IDC_NOTICE = 2028;
  static constexpr int IDC_DEVICES = 2025;
  static constexpr int IDC_RETRY = 3;
  static constexpr int IDC_IGNORE = 1;
  static constexpr int IDC_EXIT = 2;
  static constexpr int kRetry = 4;

  CDlgCheckConnectedPhone(win::LANGID language, HWND owner);
  static std::vector<DialogControl> Template(win::LANGID language);
  void OnCommand(int id) override;
  void OnCancel() override;
};

// The developer's test window (template 2030): its log, periodic scans (timer 1004, each
// second), one scan, the phone dialog, and Close (end code 1).
class CCheckPhoneTestWindow : public CTemplateDialog {
 public:
  static constexpr int IDC_LOG = 2037;
  static constexpr int IDC_PERIODIC = 2038;
  static constexpr int IDC_SCAN_ONCE = 2039;
  static constexpr int IDC_SHOW_DIALOG = 2047;
  static constexpr int IDC_CLOSE = 2040;
  static constexpr UINT_PTR kScanTimer = 1004;

  CCheckPhoneTestWindow(win::LANGID language, HWND parent);
  static std::vector<DialogControl> Template();
  void OnCommand(int id) override;

  CCheckConnectedPhone check;

 protected:
  afx_msg void OnTimer(UINT_PTR id);
  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()
};

}  // namespace wizpane
