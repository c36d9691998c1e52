// The library's static objects, in the order in which they are built when the library is
// loaded (and destroyed in reverse when it is unloaded). They live in this one file so that
// the order is the order written here.
#include <crypto++/misc.h>

#include <mutex>
#include <string>

#include "corvex/CFileFormat.h"
#include "corvex/Log.h"
#include "corvex/SUtil.h"
#include "corvex/app/CorvexApp.h"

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

// The library's application object, and the framework's run of it at load and unload.
CorvexApp corvex::theApp;
win::AfxLibraryApp corvex::theAppLoad(corvex::theApp);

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

namespace corvex {
// The help site's language codes, and the Windows language each stands for; the default
// entry is en_us.
extern FAQLCIDITEM gFaqLanguages[49];
extern const int kFaqDefaultEntry;
#define FAQ(name, id) \
  { CString(L## #name), tagFAQLCID(id) }
FAQLCIDITEM gFaqLanguages[49] = {
    FAQ(en_gb, 0x0809), FAQ(ar_sa, 0x0401),   FAQ(ar_ae, 0x3801), FAQ(bg, 0x0402), FAQ(cs, 0x0405),
    FAQ(zh_cn, 0x0804), FAQ(zh_hk, 0x0C04),   FAQ(zh_tw, 0x0404), FAQ(hr, 0x041A), FAQ(da, 0x0406),
    FAQ(nl, 0x0413),    FAQ(en_us, 0x0409),   FAQ(et, 0x0425),    FAQ(fi, 0x040B), FAQ(fr_ca, 0x0C0C),
    FAQ(fr_fr, 0x040C), FAQ(gd, 0x0456),      FAQ(de, 0x0407),    FAQ(el, 0x0408), FAQ(iw, 0x040D),
    FAQ(hu, 0x040E),    FAQ(hi_in, 0x0439),   FAQ(id, 0x0421),    FAQ(it, 0x0410), FAQ(ja, 0x0411),
    FAQ(kk, 0x043F),    FAQ(ko, 0x0412),      FAQ(lv, 0x0426),    FAQ(lt, 0x0427), FAQ(mk, 0x042F),
    FAQ(ms, 0x043E),    FAQ(no, 0x0414),      FAQ(fa, 0x0429),    FAQ(pl, 0x0415), FAQ(pt_latn, 0x0416),
    FAQ(pt_pt, 0x0816), FAQ(ro, 0x0418),      FAQ(ru, 0x0419),    FAQ(sr, 0x081A), FAQ(sk, 0x041B),
    FAQ(sl, 0x0424),    FAQ(es_latn, 0x080A), FAQ(es_es, 0x040A), FAQ(sv, 0x041D), FAQ(th, 0x041E),
    FAQ(tr, 0x041F),    FAQ(uk, 0x0422),      FAQ(uz, 0x0443),    FAQ(vi, 0x042A),
};
#undef FAQ
const int kFaqDefaultEntry = 11;
}  // namespace corvex
