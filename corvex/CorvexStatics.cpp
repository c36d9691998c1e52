// The library's static objects, in the order in which they are built when the library is
// loaded (and destroyed in reverse when it is unloaded). They live in this one file so that
// the order is the order written here.
#include <cryptopp/misc.h>

#include <mutex>
#include <string>

#include "corvex/CFileFormat.h"
#include "corvex/SUtil.h"
#include "corvex/log/LogSettings.h"

// Storage of the media-format table, empty until the table's own initialisation.
FileFormatEntry CFileFormat::_entries[CFileFormat::kMaxEntries];
int CFileFormat::_count = 0;

namespace corvex {
// The account type of EnvironVar, held in memory for the life of the process.
extern std::mutex gAccountTypeLock;
extern CString gAccountType;
std::mutex gAccountTypeLock;
CString gAccountType;
}  // namespace corvex

namespace {

// The logger's level threshold and private-logging switch are read while the library loads,
// so the first line of a process is already filtered with the stored threshold.
struct LoadLogSettings {
  LoadLogSettings() { corvex::ReloadLogSettings(); }
} gLoadLogSettings;

}  // namespace

namespace corvex {
// Product name, the agent name of the library's downloads.
extern const CString kProductName;
const CString kProductName(L"Morvane Kelda");
}  // namespace corvex

int SUtil::_isTextHeight = 0;
int SUtil::_isSupportKmsFt = 0;
int SUtil::_isKMSDisconnecting = 0;
int SUtil::_gUseScramble = 0;
unsigned int SUtil::_lastChangeModeTime = 0;
std::string SUtil::_sessionKey;
std::string SUtil::_gSessionKey;

namespace {
// The key's bytes do not outlive the library in freed memory. Built after the two strings,
// so it runs before they are destroyed; nothing else runs by then, so no lock is taken.
struct WipeSessionKeysAtUnload {
  ~WipeSessionKeysAtUnload() {
    for (std::string* key : {&SUtil::_sessionKey, &SUtil::_gSessionKey}) {
      CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte*>(key->data()), key->size());
      key->clear();
    }
  }
} gWipeSessionKeysAtUnload;
}  // namespace
