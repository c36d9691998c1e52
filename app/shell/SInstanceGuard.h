// The two start-up guards of the main program: one instance per sign-in (a named mutex kept
// for the instance's life; a second start asks the running one to come forward and ends), and
// no start while one of the phone programs runs that hold the phone's USB link in a way that
// conflicts with ours (each reveals itself by a named mutex). UI thread, during start-up.
#pragma once

#include <functional>
#include <string>

#include "platform/win/WinUser.h"

class SInstanceGuard {
 public:
  // The mutex that marks a running instance, created not owned.
  static constexpr const wchar_t* kInstanceMutexName = L"MorvaneKelda{F3D7E8B2-F752-48b6-91E8-CB620A8AC757}";
  // Posted to the running instance's window (wParam 0, lParam 1): come to the front.
  static constexpr UINT kHandOverMessage = win::WM_APP + 106;
  static constexpr LPARAM kHandOverRestore = 1;

  // 1 when a mutex of that name exists, else 0. The probe never keeps the mutex.
  static int IsMutexOpened(const wchar_t* name);
  // The display names of the conflicting programs that run, in the table's order, separated by
  // ", "; empty when none runs.
  static std::wstring GetConflictingPrograms();
  // The popup's text: the localised sentence with the list in it, every "\n" (backslash and n)
  // a line break and every pair of line breaks one.
  static std::wstring CannotStartText(const std::wstring& programs);

  // How the conflict popup is shown (title, message), returning once the user closed it; the
  // common popup unless a test gives its own.
  using ShowPopup = std::function<void(const std::wstring& title, const std::wstring& message)>;

  SInstanceGuard();
  // Releases and closes the mutex when it is still held.
  ~SInstanceGuard();
  SInstanceGuard(const SInstanceGuard&) = delete;
  SInstanceGuard& operator=(const SInstanceGuard&) = delete;

  // The single-instance test. TRUE: no other instance runs and the mutex is held. FALSE: one
  // runs; its top-level window titled windowName (when there is one) was asked to come
  // forward with kHandOverMessage, and the mutex is given back.
  BOOL CheckSingleInstance(const std::wstring& windowName);
  // The conflicting-program test. TRUE when none runs; FALSE after the popup naming them
  // closed (the start then ends; the mutex stays for Release).
  BOOL CheckConflictingPrograms(const ShowPopup& show = {});
  // What the exit path does: the mutex released and closed.
  void Release();
  bool IsHeld() const { return _mutex != nullptr; }

 private:
  win::HANDLE _mutex = nullptr;
};
