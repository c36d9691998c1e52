// Static helpers of the shared utility library, by topic, and the few library-wide values
// that the programs read and write directly. A buffer that a member returns is released with
// SUtil::freeReource, never by the caller's own allocator.
#pragma once

#include <locale.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "corvex/ApkVersion.h"
#include "corvex/CorvexApi.h"
#include "platform/sync/CTime.h"
#include "platform/text/CString.h"
#include "platform/text/Locale.h"
#include "platform/win/WinDef.h"

// What SUtil::IsConnectedToInternet answers.
enum INTERNET_STATUS : int32_t {
  INTERNET_CONNECTED = 0,
  INTERNET_DISCONNECTED = 1,
  INTERNET_LOCAL_ONLY = 2,  // a subnet or local network, but no internet
  INTERNET_UNKNOWN = 3,
};

// A Windows language identifier (LANGID) as the help site's language table holds it.
enum tagFAQLCID : uint16_t {};
// One entry of the help site's language table: its language code there ("en_us") and the
// Windows language it stands for.
struct FAQLCIDITEM {
  CString name;
  tagFAQLCID id;
};

// The taskbar as SUtil::GetSystemTaskBarInfo reports it: the taskbar window's rectangle, then
// the shell's app-bar record for it (its edge: 0 left, 1 top, 2 right, 3 bottom).
struct TaskBarInfo {
  RECT rect{};
  struct AppBarData {
    DWORD cbSize = 0;
    HWND hWnd = nullptr;
    UINT uCallbackMessage = 0;
    UINT uEdge = 0;
    RECT rc{};
    LPARAM lParam = 0;
  } appBar;
};

class SDownloadControl;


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
  // "ANSI" is UTF-8 on this system; invalid UTF-8 becomes U+FFFD. Members that answer a bare
  // buffer allocate it with malloc; release it with freeReource.
  static CStringA UTF16toUTF8(const CString& text);
  static CString UTF8toUTF16(const CStringA& utf8);
  static CString UTF8_Decode(const char* utf8);
  static void UTF82T(char* utf8, CString& out);
  static CString ConvertstringTowstring(std::string& utf8);
  // As ConvertstringTowstring, with every escaped "\r\n" of JSON text turned into a line feed.
  static CString ParseCarriageReturn(std::string& utf8);
  static int MByteToWCharExt(const char* utf8, wchar_t*& out);
  static char* UTF8_Encode(const wchar_t* text);
  static CString UTF8ToANSI(char* utf8);
  static char* ConvertUnicodeToMultiByte(CString text);
  static CString ConvertMultiByteToUnicode(char* ansi);
  static CString UNICODE_CHAR_TO_CSTRING(const char* ansi);
  // The three below write into the caller's buffer of capacity units and never past it. A
  // text that does not fit whole leaves an empty text there; CStringToPchar then answers -1,
  // else the length written without the terminator.
  static int CStringToPchar(CString text, char* out, int capacity);
  // C runtime conversions in the current C locale.
  static void CharToWChar(const char* text, wchar_t* out, int capacity);
  static void WCharToChar(const wchar_t* text, char* out, int capacity);

  static int base64_encode(char* data, int length, char** out);
  // Skips every byte outside the alphabet (padding, line breaks); writes at most capacity bytes.
  static int base64_decode(char* text, unsigned char* out, int capacity);
  // Encodes (despite its name) the bytes into out; out stays as it was for a length of 0.
  static int _base64_decode(char* data, int length, CString& out);
  static void freeReource(void* buffer);
  static CString Base64EncodedStringFromFile(CString path);
  // 1 when the file was written whole, 0 for an empty argument or a file that could not be
  // created or written.
  static int CreateFileFromBase64EncodedString(CString base64, CString path);

  // --- Time, date and locale texts ----------------------------------------------------------
  // Local time stamps from the system clock: "2021-12-03 07:05:09" and "2021-12-03-07-05-09".
  static CString GetLocalTime();
  static CString GetSystemCurrentTime();
  // The local date of a C runtime time: kind 3 the year, kind 2 year and month, else the date.
  static CString GetTimeString(int kind, int64_t time);
  // The C runtime time of an OLE date read as local time; 0 (logged) before 1970-01-02 and
  // for a date that has no such time.
  static uint64_t GetTime(double oleDate);
  // .NET ticks: 100 ns units since 0001-01-01.
  static uint64_t GetCSharpTicks(const CTime& time);
  static CString GetMultiLangMonthString(CString month);
  static CString GetMultiLangDateString(CString day);
  // "%c" of now, or of a C runtime time, in the language of lcid (the program's current C
  // locale when that language's locale is not installed).
  static CString GetCurrentTimeByLocale(LCID lcid);
  static CString GetTimeStringByLocale(uint64_t time, LCID lcid);
  // "English (United States)" for the system's locale.
  static CString GetOsLocale();
  static CString GetWindowVersionString();
  static unsigned long GetWindowMajorVersion();
  static CString GetPlayTimeString(unsigned int seconds);
  static CString GetFileLengthString(double bytes);

 private:
  // A C runtime locale for the language of lcid; an HRESULT. The caller frees *out.
  static long LcidToCrtLocale(int category, unsigned long lcid, locale_t* out);
  static int IsWindowsMajorVersionEqual(DWORD major);
  static int IsWindowsVersionOrGreater(WORD major, WORD minor, WORD servicePackMajor);
  static int IsMorvaneComputer();
  // The id of a running process with exactly that executable name (the last one listed,
  // each waited for until it takes input, at most 3 s), 0 when there is none.
  static unsigned long FindProcessWaitForInputIdle(CString exeName);
  friend struct SUtilPrivateAccess;  // the library's tests

 public:
  // --- Network identity ---------------------------------------------------------------------
  // 1 for an Ethernet adapter (6), or a Wi-Fi one (71) on a Windows major version above 5.
  static int IsNetworkInterface(unsigned long majorVersion, unsigned int type);
  // Appends the first IPv4 address of every Ethernet or Wi-Fi adapter that has one.
  static void GetIpAddressList(CStringArray* out);
  // The anonymous PC identifier: 32 lower-case hex digits of MD5 over the last adapter's
  // hardware-address field as "%02X%0X%02X%02X%02X%02X%02X%02X" (the second byte unpadded,
  // as identifiers already on record were made).
  static CString GetMacAddressByMD5();
  // The first Ethernet or Wi-Fi adapter's hardware address, else the first adapter's, as
  // upper-case pairs joined by ':' (withColons non-zero) or '-'; empty without adapters.
  static CString GetMacAddress(int withColons);
  // Whether one of the PC's addresses has the same first two dotted parts as address.
  static bool IsSubnetIP(CString address);
  // ARP towards the phone from each PC address in turn, the round repeated every 100 ms:
  // the PC address that got an answer (at most 22 rounds), or the phone's hardware address
  // as lower-case pairs with ':' (at most 17 rounds; the answering PC address is stored as
  // MyIp); empty when the phone never answers. Each call counts its own rounds. Blocks the
  // calling thread.
  static CString GetMyIpAddres(char* phoneAddress);
  static CString GetMacAddress(char* phoneAddress);
  static CString GetHostName();
  // The first IPv4 address that the host name resolves to.
  static CString GetLocalIPAddr();

  // --- Folders, paths and files -------------------------------------------------------------
  // Paths use '/'. The helpers that take apart a path or an address accept '\\' as well.
  // The user folder (roaming application data + "/Morvane/Morvane Kelda"), created on the way.
  static CString GetUserFolder();
  static int UserFolderExist();
  // The temporary-files folder ("<user folder>/TempFiles/"), or its sub-folder sub (no
  // trailing '/'), created on the way. A sub that would leave the folder (an absolute path,
  // a "." or ".." component, a NUL) answers an empty text.
  static CString GetUserTempFolder(CString sub);
  static CString GetUserTempFolder();
  static void CreateUserTempFolder();
  // "<temp folder>PictureInsert", or with fresh its new sub-folder "<...>/yymmdd_HHMMSS_n/".
  static CString GetUserTempFolderPictureInsert(int fresh, int n);
  static int CreateDirectoryRecursive(const wchar_t* path);
  // Deletes what "folder/<pattern>" finds, depth first, then the folder; answers whether
  // the folder was removed. Symbolic links are deleted as links, never followed, and a
  // folder that is itself a link is left alone (0).
  static int DeleteAllFolder(CString searchPattern);
  // Appends every file below folder (links are listed, never followed).
  static void FileSearchInFolder(const wchar_t* folder, std::vector<CString>& files);
  static int FileExist(CString path);
  static uint64_t GetFileSizeFromPath(CString path);
  static CString GetFolderPath(const CString& path);
  // The file name of a path or an address (query dropped): mode 1 with its extension.
  static CString GetFilename(CString pathOrAddress, int mode);
  static CString GetFileExtension(const CString& path);
  static CString GetVaildFileName(CString name);
  // path, or the first free "path(n)".
  static CString GetNewFolderName(CString path);
  // A free name below base for a received item: relative ('/' between components, from the
  // phone) with its top component renamed "name(n)" when taken. A relative name that would
  // leave base answers an empty text.
  static CString GetNewPathName(CString base, CString relative);
  // 0 music, 1 image, 2 video, -1 other, by the whole extension.
  static int GetMultimediaType(CString path);
  static CString GetMultimediaFileFilter(CString allLabel, int kind);
  static void CropImage(CString path, int width, int height);

  // --- Compression and archives -------------------------------------------------------------
  // gzip of one file; 1 when target holds the whole of source, else 0 (no target is left).
  static int Compress(CString source, CString target);
  // The content of a gzip file (a file that is not gzip is copied as it is).
  static void UnCompress(CString source, CString target);
  // One entry per file, named by its file name ("name(1).ext" for a name already taken);
  // 1 on success, 0 (logged) at the first failure.
  static int MakeZipFile(CStringList& files, CString archive);
  // Extracts below folder. Entries that would leave it, links, and whatever passes the
  // library's cap on the bytes written are refused; a damaged entry leaves no file. 1 when
  // every entry was extracted whole, 0 otherwise (the whole entries stay).
  static int UnCompressToFolder(CString archive, CString folder);

  // --- Processes, windows and other installed products --------------------------------------
  // Hands the file to the desktop's program for its type: 1 when one is registered. Without
  // one, offerOpenWith 1 lets the desktop offer its choice; 0 either way.
  static int FileOpenWidthDefaultProgram(CString path, int offerOpenWith);
  // The maker's other programs, found by the paths they leave in the current user's hive.
  static bool IsInstall_Ferrylink(CString& path);
  static bool Execute_Ferrylink();
  static bool IsInstall_Pellow2();
  // The windows of other programs (IsRunProcess, GetWinHandle, ProcIDFromWnd) arrive with
  // the window layer.

  // --- Easing functions ---------------------------------------------------------------------
  // The value of an animated quantity at time t of a transition of duration d that starts at
  // b and changes by c. No clamping of t and no check of d: outside 0..d the curves overshoot
  // (the circular ones give NaN), and d = 0 gives what IEEE arithmetic gives.
  static double linearTween(double t, double b, double c, double d);
  static double easeInQuad(double t, double b, double c, double d);
  static double easeOutQuad(double t, double b, double c, double d);
  static double easeInOutQuad(double t, double b, double c, double d);
  static double easeInCubic(double t, double b, double c, double d);
  static double easeOutCubic(double t, double b, double c, double d);
  static double easeInOutCubic(double t, double b, double c, double d);
  static double easeInQuart(double t, double b, double c, double d);
  static double easeOutQuart(double t, double b, double c, double d);
  static double easeInOutQuart(double t, double b, double c, double d);
  static double easeInQuint(double t, double b, double c, double d);
  static double easeOutQuint(double t, double b, double c, double d);
  static double easeInOutQuint(double t, double b, double c, double d);
  static double easeInSine(double t, double b, double c, double d);
  static double easeOutSine(double t, double b, double c, double d);
  static double easeInOutSine(double t, double b, double c, double d);
  // No special case at the ends: easeInExpo gives b + c / 1024 at t = 0.
  static double easeInExpo(double t, double b, double c, double d);
  static double easeOutExpo(double t, double b, double c, double d);
  static double easeInOutExpo(double t, double b, double c, double d);
  static double easeInCirc(double t, double b, double c, double d);
  static double easeOutCirc(double t, double b, double c, double d);
  static double easeInOutCirc(double t, double b, double c, double d);


  // --- Text fields, tokens, versions and hashes ---------------------------------------------
  // Plain text searches of the web services' replies (no JSON parsing).
  static std::string getjsonevalue(std::string json, const std::string& key);
  static CString GetJsonValueOfNoticeField(CString json, CString field, CString nextField);
  static CString ParseCarriageReturnString(CString json);
  static std::string Trim(const std::string& text, std::string extra);
  // The value of "/x value" on a command line, quotes removed.
  static CString GetArgvValue(const wchar_t* commandLine, CString option);
  static int GetTokenCount(const wchar_t* text, wchar_t character);
  static CString GetTokenString(const wchar_t* text, wchar_t separator, int index);
  // 1 when first is newer, -1 when older, 0 when the first five fields are equal.
  static int CompareVersion(CString first, CString second);
  // MD5 of the text's bytes as 32 lower-case hex digits.
  static CString GetHashValue(CStringA text);
  static CString GetGroupStr(CString name);
  // 1 when the text holds a character of U+1F400 to U+1F7FF (high surrogate 0xD83D).
  static int IsHaveSymbol(CString text);

  // --- Session key and AES ------------------------------------------------------------------
  // _sessionKey and _gSessionKey are guarded by this lock: code that reads or writes them
  // directly holds it for the whole use. Neither ever reaches a log line.
  static std::recursive_mutex& SessionKeyLock();
  // _gSessionKey := the key bytes as upper-case hexadecimal, _sessionKey := the bytes. The
  // texts they held before are wiped first.
  static void StoreSessionKey(std::string key);
  // Wipes both members and the decryption key; the session has ended.
  static void ClearSessionKey();
  // The Base64 text decrypted with the session key (AES-CBC with the phone's fixed
  // initialisation vector), read as UTF-8 up to its first zero byte; empty on any failure.
  static CString AESDecryptBase64(std::string base64Text);
  // AES-256-CBC with the caller's 32-byte key, a zero initialisation vector and PKCS #7
  // padding (the Wi-Fi discovery records). The Base64 text comes in lines of 64 characters,
  // each ended by "\r\n". outLength gets the Base64 characters / the plaintext bytes, and
  // stays as it was on failure (empty result, logged).
  static CString AesEncrypt(char* text, const unsigned char* key, int& outLength);
  static CString AesDecrypt(char* base64Text, const unsigned char* key, int& outLength);
  // Base64 of the text's UTF-8 bytes, and back (up to the first zero byte).
  static CString Base64Encode(CString text);
  static CString Base64Decode(CString text);
  // SHA-1 of the UTF-8 bytes of the first 20 characters, as 28 characters of Base64.
  static CString HashSHA(CString text);

  // --- Calling codes, help-site languages and support pages ---------------------------------
  // The 45 international calling codes of one and two digits.
  static std::vector<CString> GetCountryCodes();
  // The help-site table's first entry for the language, else its en_us entry; never null.
  static FAQLCIDITEM* FindCountryName(tagFAQLCID id);
  // Open the help site's FAQ search and question-ticket pages in the default browser, with
  // the user's nation and user-interface language in the query and extraQuery, when not
  // empty, after them. The help site is a setting (corvex/settings/HelperSettings.h).
  static void OpenFAQURLInWindowsDefaultBroswer(CString extraQuery);
  static void OpenReportErrorWindowsDefaultBroswer(CString extraQuery);
  // The taskbar of the primary monitor. The desktop's panels are what the work area leaves
  // out of the monitor: the widest band taken from one edge is the taskbar. A desktop without
  // a panel reports an empty band along the monitor's bottom, so that what is placed beside
  // the taskbar sits in the bottom corner.
  static TaskBarInfo GetSystemTaskBarInfo();
  // The same from a monitor's and its work area's rectangles.
  static TaskBarInfo TaskBarFromWorkArea(const RECT& monitor, const RECT& work);

  // --- System version, machine, process and desktop queries ---------------------------------
  // The Windows version is the layer's record, a current Windows 10: IsWindows7 answers 0,
  // IsWindows7OrLater and IsWindows10 1.
  static int IsWindows7OrLater();
  static int IsWindows7();
  static int IsWindows10();
  // 1 unless the firmware says the chassis is a portable one (9, 10 or 14).
  static int IsDesktop();
  // Whether the maker's older suite is installed on a PC of the maker's own.
  static int IsDuetto2Installed();
  // Whether a process "UniKeyNT.exe" (an outside keyboard input program) runs; names are
  // compared without regard to case.
  static int IsCKLInstalled();
  static bool IsProcessRunning(CString exeName);
  // true unless the service is stopped, stopping, or cannot be asked.
  static bool IsServiceRunning(CString serviceName);
  // The high-resolution clock: 1 with its frequency (output untouched on failure), its count.
  static int GetQPF(int64_t* frequency);
  static int64_t GetQPCTick();
  // The foreground window's title (of any program); empty when there is none or it has none.
  static CString GetCurrentForegroundWindow();
  // The screen saver: the idle seconds before it starts, whether it starts at all, whether it
  // runs now. A failed query answers 0; a refused change (a timeout outside 1 to 32767)
  // changes nothing.
  static void SetScreenSaverTimeout(int seconds);
  static int GetScreenSaverTimeout();
  static int GetScreenSaverRunning();
  static void SetScreenSaverActive(int active);
  static int GetScreenSaverActive();

  // --- Downloads into the temporary folders -------------------------------------------------
  // One resource from the phone (or any http address) into a sub-folder of the temporary
  // folder; the path of the file, or an empty text on any failure. An address that holds
  // ":6007" goes through the phone's proxy at that address. The name of the file is the last
  // segment of the address reduced to a safe base name, with its extension replaced by
  // ".jpg" (".data" for data files); a name that the caller gives may not leave the folder.
  // A download goes to a temporary name and takes the file's place only when whole: a failed
  // one (no answer, a status outside 2xx, a body cut short, a file that cannot be written)
  // leaves no new file. Each call downloads again. Blocks the calling thread.
  // Into "Avatar"; an empty body gives an empty file.
  static CString GetImagePathFromUrl(CString url);
  // Into subFolder; an empty body is a failure.
  static CString GetImagePathFromUrl(CString url, CString subFolder);
  // Into subFolder ("Avatar" when empty) as fileName, replacing a file of that name before
  // the download begins; an empty body is a failure.
  static CString GetImagePathFromUrl(CString url, CString subFolder, CString fileName);
  // The same within the control's limits, ended at once by its Cancel (null: none).
  static CString GetImagePathFromUrl(CString url, CString subFolder, CString fileName,
                                     SDownloadControl* control);
  // Into subFolder with the query kept in the address, through the URL download.
  static CString GetImagePathFromUrlSimpleVersion(CString url, CString subFolder);
  // Into subFolder as ".data", replacing a file of that name before the download begins.
  static CString GetDataFilePathFromUrl(CString url, CString subFolder);
  static CString GetDataFilePathFromUrl(CString url, CString subFolder, SDownloadControl* control);
  // Into "AlbumArt", suffix added to the name; the address is tried three times.
  static CString GetImagePathFromAlbumArtUrl(CString url, CString suffix);
  // The bytes into "Avatar" as name with its extension replaced by ".jpg".
  static CString GetImagePathFromImageStream(const char* data, int length, CString name);
  // Closes what it is given (a file handle, a request, a session of the HTTP layer), in that
  // order, each tried at most 10 times.
  static void CloseHttpResource(void* session, void* request, void* file);
  // Deletes every file (not the folders) directly in the temporary sub-folder.
  static void ClearTempFolder(CString subFolder);
  static void ClearAvatarFolder();

  // --- Diagnostic logs and the settings report ----------------------------------------------
  // True only when `IsLoggerRunning` holds exactly "TRUE".
  static bool IsAvailablePrivateLog();
  // Log lines of the Wi-Fi state (stored as WifiConnectivity: "None", "2.4GHz" or "5.0GHz"),
  // of the processor load (this process's share since the last call, and the machine's) and
  // of the memory. band keeps what the caller put in unless a connected interface tells.
  static void PrintWifiRssi();
  static void PrintWifiConnectionInfo(DWORD* ignored, CString& band);
  static void PrintCpuUsage();
  static void PrintRamUsage();
  // " code = <n>; text = <the system's text>" of the calling thread's last error.
  static CString LastErrorMessage();
  // Every value of the settings key as "name = value" lines (UTF-8, CR LF) for an error
  // report; the phone's addresses and serial and the PC's address show as "********".
  static void WriteComputerInfo(CString path);

  // --- Private-address and reachability checks ----------------------------------------------
  // Whether the dotted text lies in 10/8, 172.16/12 or 192.168/16, its parts compared as texts
  // (only the second part of a 172 address is read as a number).
  static bool IsNAT(const CString& ip);
  // Whether one of the PC's Ethernet or Wi-Fi addresses is private.
  static bool IsValidToConnect();
  // Whether an Ethernet adapter's first address is private.
  static bool IsWiredConnectedAsNAT();
  // 1 when an http or https address answers with a 2xx status and its first bytes can be read
  // within a few seconds, else 0. Blocks the calling thread.
  static int IsUrlAlive(CString url);
  // IsUrlAlive of the update service's address.
  static int IsAliveUpdateServer();
  static INTERNET_STATUS IsConnectedToInternet();

  // --- Signature check ----------------------------------------------------------------------
  // 0 when the file's detached signature verifies, else a status (see SSignedFile.h).
  static long GetVerifySignature(CString filePath);

  // --- Starting programs, shortcuts and the Wi-Fi switch-on tool ----------------------------
  // Starts the command line (split into arguments, never given to a shell) and waits at most
  // timeoutMs until the program waits for input: 1 then; 0 when it cannot start, has ended,
  // or is still busy (it is then ended).
  static int ExecuteProcess(CString commandLine, int timeoutMs);
  // The target of a shortcut file into target (MAX_PATH characters): through the link object
  // (1 when the file is a shortcut), or from its item-ID list alone (1 when that names a
  // path; failures are logged by stage). target is left as it was on failure.
  static int GetShortcutPath(CString linkPath, wchar_t* target);
  static int GetShortcutPathAlt(CString linkPath, wchar_t* target);
  // Starts the Wi-Fi switch-on tool radiowake from this program's folder, hidden, without
  // waiting; always 0.
  static long EnableNetworkInterfaceCard();

  // --- Mode-change timing, link flags and the companion status file -------------------------
  static int IsSupportKmsFt();
  static void SetLastChangeModeTime();
  // 1 once more than 5000 ms have passed since the last mode change (tick counts compared
  // with their 32-bit wrap) and no keyboard-and-mouse disconnection is in progress.
  static int IsValidChangeMode();
  // 1 when have is the same version as need or newer.
  static int IsSupportedApkVersion(ApkVersion have, ApkVersion need);
  // The unsigned big-endian value of the first n bytes (1 to 4); 0 when n <= 0.
  static int GetPacketLength(const unsigned char* data, int n);
  // The folder of the companion app's status file "Connection.dat":
  // <local application data>/Publishers/<publisher id>/CoreApps/Morvane Kelda.
  static CString GetPublisherFilePath();
  static void RemoveStatusFileInPublisherFolder();
  // Replaces the status file with the text (UTF-8, line feeds written as "\r\n").
  static void StoreStatusInAppDataLocalPublisher(CString status);
};
