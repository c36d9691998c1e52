// Static helpers of the shared utility library, by topic, and the few library-wide values
// that the programs read and write directly. A buffer that a member returns is released with
// SUtil::freeReource, never by the caller's own allocator.
#pragma once

#include <string>

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

class CORVEX_API SUtil {
 public:
  SUtil() = default;
  ~SUtil() = default;
  SUtil& operator=(const SUtil&) { return *this; }
  SUtil& operator=(SUtil&&) { return *this; }

  // --- Library-wide values ------------------------------------------------------------------
  static int _isTextHeight;
  static int _isSupportKmsFt;
  static int _isKMSDisconnecting;
  static int _gUseScramble;
  static unsigned int _lastChangeModeTime;
  static std::string _sessionKey;
  static std::string _gSessionKey;

  static void SetTextHeight(int height);
  static int GetTextHeight();
  static void SetSupportKmsFt(bool supported);
  static void SetKMSDisconnecting(int value);
  static int GetCountryCodeCount();
  static void PrintPacket(const unsigned char* data, int length);

  // --- Text conversions and Base64 ----------------------------------------------------------

  // --- Time, date and locale texts ----------------------------------------------------------

  // --- Network identity ---------------------------------------------------------------------

  // --- Folders, paths and files -------------------------------------------------------------

  // --- Compression and archives -------------------------------------------------------------

  // --- Processes, windows and other installed products --------------------------------------

  // --- Easing functions ---------------------------------------------------------------------

  // --- Text fields, tokens, versions and hashes ---------------------------------------------

  // --- Session key and AES ------------------------------------------------------------------

  // --- Calling codes, help-site languages and support pages ---------------------------------

  // --- System version, machine, process and desktop queries ---------------------------------

  // --- Downloads into the temporary folders -------------------------------------------------

  // --- Diagnostic logs and the settings report ----------------------------------------------
  // True only when `IsLoggerRunning` holds exactly "TRUE".
  static bool IsAvailablePrivateLog();

  // --- Private-address and reachability checks ----------------------------------------------

  // --- Signature check ----------------------------------------------------------------------

  // --- Starting programs, shortcuts and the Wi-Fi switch-on tool ----------------------------

  // --- Mode-change timing, link flags and the companion status file -------------------------
  static int IsSupportKmsFt();
};
