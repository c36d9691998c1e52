#include "app/link/DeviceConstants.h"

#include "corvex/EnvironVar.h"
#include "corvex/SUtil.h"

namespace {

HANDLE NewAutoResetEvent() { return win::CreateEventW(nullptr, FALSE, FALSE, nullptr); }

}  // namespace

const CString g_productVersion = EnvironVar::GetMorvaneKeldaVersion();

const HANDLE g_deviceListEvent = NewAutoResetEvent();
const HANDLE g_mainControlEvent = NewAutoResetEvent();
const HANDLE g_authenticationEvent = NewAutoResetEvent();
const HANDLE g_authMessageEvent = NewAutoResetEvent();

// The logger's own switch is the same setting read the same way, so the two never disagree.
bool ReadSocketLibPrivateLog() { return SUtil::IsAvailablePrivateLog(); }

const bool g_socketLibPrivateLog = ReadSocketLibPrivateLog();

win::CRITICAL_SECTION g_mainChannelConnectionLock;

// Ready once constructed: a spin count means nothing to this lock.
win::CRITICAL_SECTION g_socketLibLogLock;
