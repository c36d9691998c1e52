// The keyboard hook of keyboard-and-mouse sharing: a framework thread of its own that installs
// a system-wide low-level keyboard hook. While the phone has the input, keys go to the phone
// over the link and Windows sees none but the three lock keys; at any time the two configured
// F-key hot keys toggle sharing or the phone-screen mode, and Ctrl+V completes a file copy from
// the phone that waits for its paste.
//
// Threads: GetInstance, RunHook, UnHook, the setters and Release on any of the manager's
// threads; RunHook and UnHook only post a thread message, so the hook is installed, removed
// and called on the hook thread alone. The references the manager sets are atomic.
#pragma once

#include <atomic>

#include "app/kms/IInputHandler.h"
#include "app/kms/IInputObserver.h"
#include "app/kms/KmsInputLink.h"
#include "platform/afx/WinThread.h"
#include "platform/input/Hooks.h"

class KeyboardHandler : public IKmsKeyboardHook, public win::CWinThread {
 public:
  static constexpr const wchar_t* kMutexName = L"KeyboardHandler";
  static constexpr DWORD kMutexWaitMs = 3000;
  static constexpr UINT kRunHookMessage = 1724;
  static constexpr UINT kUnHookMessage = 1725;
  // The hot-key events of the F-keys that this hook carries out itself.
  static constexpr int kToggleKmsEvent = 1000;
  static constexpr int kTogglePssEvent = 1001;
  // The left Ctrl that Windows makes up in front of AltGr.
  static constexpr DWORD kAltGrCtrlScanCode = 541;
  // How long Release waits for the hook thread to end.
  static constexpr DWORD kReleaseWaitMs = 3000;

  // The one handler, its thread started on first call under the named mutex; null when the
  // mutex could not be had before any handler existed.
  static KeyboardHandler* GetInstance();

  KeyboardHandler();
  ~KeyboardHandler() override;

  // IInputHandler
  void RunHook() override;
  void Pause() override { _isPaused = true; }
  void Resume() override { _isPaused = false; }
  void UnHook() override;
  // 1 paused; otherwise 2 without a hook, 0 with one.
  int GetStatus() override;
  void SetObserver(IInputObserver* observer) override { _observer = observer; }
  void RemoveObserver() override { _observer = nullptr; }

  // IKmsKeyboardHook
  void SetPhoneInfo(PhoneInfo* phone) override { _phoneInfo = phone; }
  void SetHotKeyManager(SHotKeyManager* hotKeys) override { _hotKeyManager = hotKeys; }
  // Removes the hook, ends the thread, destroys the handler and forgets the singleton.
  void Release() override;

  // The manager's commands; null takes them away.
  void SetCallback(IKMSCallbackInterface* callback) override { _callback = callback; }
  // The link keys go over; the process-wide facade unless a test gives its own.
  void SetLink(IKmsInputLink* link) { _link = link ? link : &DefaultKmsInputLink(); }

  // The code byte 0 of the key code carries for a key: the remap of the keys the phone knows
  // by other numbers, else the low byte of the scan code.
  static BYTE KeyCodeFor(DWORD vk, DWORD scanCode);
  // Whether an extended key may reach the phone.
  static bool IsSendableExtendedKey(DWORD vk, DWORD scanCode);

  BOOL InitInstance() override { return TRUE; }
  int ExitInstance() override;

 protected:
  void RunHookProc(WPARAM, LPARAM);
  void UnHookProc(WPARAM, LPARAM);
  DECLARE_MESSAGE_MAP()

 private:
  static LRESULT LowLevelKeyboardProc(int code, WPARAM message, LPARAM event);
  LRESULT OnKey(int code, WPARAM message, const win::KBDLLHOOKSTRUCT& event, LPARAM raw);
  void Tell(const CString& text);
  void RemoveHook();

  std::atomic<bool> _isPaused{false};
  std::atomic<IInputObserver*> _observer{nullptr};
  std::atomic<SHotKeyManager*> _hotKeyManager{nullptr};
  std::atomic<PhoneInfo*> _phoneInfo{nullptr};
  std::atomic<IKMSCallbackInterface*> _callback{nullptr};
  std::atomic<IKmsInputLink*> _link{&DefaultKmsInputLink()};
};
