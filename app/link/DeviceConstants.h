// Process-wide constants and objects of the phone link. The texts are compile-time constants;
// the rest is made while the program's statics are built, before any thread of the link runs,
// and none of it changes afterwards.
//
// Not here, because each has one home already: the private flag of the protocol log is
// service_protocol_log::PrivateLogAvailable (app/messages/ServiceProtocolLog.h); the key of
// the hotspot values of both channels is the message catalogue's SetHotspotKey
// (app/messages/ServiceInformation.h), which stays empty: no key is built into the program.
#pragma once

#include "platform/sync/Sync.h"
#include "platform/text/CString.h"

// The stream size asked for before the phone tells its own.
inline constexpr wchar_t g_defaultStreamWidth[] = L"1920";
inline constexpr wchar_t g_defaultStreamHeight[] = L"1080";

// How the PC's application names itself in Wi-Fi discovery and the accept handshake.
inline constexpr wchar_t g_pcAppId[] = L"COM.WYQ.ANDROID.APP.KELDAONPC";
inline constexpr wchar_t g_pcAppIdSecured[] = L"COM.WYQ.ANDROID.APP.KELDAONPC.SECURED";
inline constexpr wchar_t g_pcAppPackageName[] = L"com.wyq.android.app.keldaonpc";

// The answers to a Wi-Fi accept request.
inline constexpr wchar_t g_connectionModeAuto[] = L"Auto";
inline constexpr wchar_t g_connectionModeManual[] = L"Manual";

// Names of the discovery records (node events) and of the accept handshake.
enum P2PMessage : int {
  P2P_NODE_JOIN = 0,
  P2P_NODE_LEAVE = 1,
  P2P_CONN_REQ = 2,
  P2P_CONN_RESP_OK = 3,
  P2P_CONN_RESP_FAIL = 4,
};
inline constexpr const wchar_t* g_p2pMessageNames[] = {
    L"EVT_NODE_JOIN",          L"EVT_NODE_LEAVE",           L"KELDAONPC_CONN_REQ",
    L"KELDAONPC_CONN_RESP_OK", L"KELDAONPC_CONN_RESP_FAIL",
};

// The extensions by which the MTP file service classifies media, each ended by ';'.
inline constexpr wchar_t g_videoExtensions[] =
    L".mpg;.mpeg;.avi;.divx;.svi;.wmv;.asf;.pyv;.mp4;.m4v;.3gp;.rm;.rmvb;.mov;.mkv;.skm;.k3g;.flv;.swf;";
inline constexpr wchar_t g_imageExtensions[] = L".bmp;.wbmp;.gif;.jpg;.jpeg;.png;.tif;.tiff;";
inline constexpr wchar_t g_musicExtensions[] =
    L".mp3;.wma;.wav;.pya;.ogg;.m4a;.aac;.3ga;.flac;.smp;.dcf;.mid;.midi;.amr;.qcp;.imy;";

// The installed product's version, read once from the settings as the program starts.
extern const CString g_productVersion;

// Auto-reset, unnamed, created non-signalled; any thread may signal or wait on them.
extern const HANDLE g_deviceListEvent;      // a device search found or ended
extern const HANDLE g_mainControlEvent;     // the TerminalInfo exchange ended, well or badly
extern const HANDLE g_authenticationEvent;  // the authentication state changed
extern const HANDLE g_authMessageEvent;     // the phone's SEQ1 arrived

// Whether the socket library's log writes private texts: read once as the program starts.
extern const bool g_socketLibPrivateLog;
// The reading behind it: set only when the current user's settings hold "IsLoggerRunning"
// as exactly "TRUE"; a missing key or value, or any other text, leaves it clear.
bool ReadSocketLibPrivateLog();

// Held by a device from the start of its main-channel connect to the end of its TerminalInfo
// exchange, so that phones connect one at a time. Re-entrant for the thread that holds it.
extern win::CRITICAL_SECTION g_mainChannelConnectionLock;

// Guards the socket library's log queue.
extern win::CRITICAL_SECTION g_socketLibLogLock;
