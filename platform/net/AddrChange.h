// IP Helper's address-change notification: an overlapped request that ends when an IPv4
// address of the PC is added or removed.
//
// The kernel tells of address changes on a netlink route socket that listens to the IPv4
// address group (RTMGRP_IPV4_IFADDR: IPv4 only, as on Windows). The socket is opened by the
// first request on a handle, on the calling thread, so it watches that thread's network
// namespace, and it stays open across requests: a change that comes while no request runs is
// kept by the socket and ends the next request at once. A request drains everything the socket
// holds when it ends, so the changes that came together end one request.
#pragma once

#include <cstddef>

#include "platform/base/Export.h"
#include "platform/net/Arp.h"  // ERROR_NOT_FOUND
#include "platform/sync/Sync.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN
namespace win {

constexpr LONG ERROR_BUSY = 170;

// NotifyAddrChange (overlapped form): *handle receives the handle the request is made on
// (the one of an earlier request when *handle already holds it), which is signalled, like
// overlapped->hEvent when set, once the request ends; GetOverlappedResult then gives its
// result. ERROR_IO_PENDING when the request runs; ERROR_INVALID_PARAMETER without a handle
// or an overlapped record (the blocking form is not called here); ERROR_BUSY while a request
// on the same handle runs; ERROR_NOT_SUPPORTED when no netlink socket can be opened. Any
// thread; closing the handle with CloseHandle ends its request and closes the socket.
DWORD NotifyAddrChange(HANDLE* handle, OVERLAPPED* overlapped);

// CancelIPChangeNotify: ends the running request made with overlapped, which then answers
// ERROR_OPERATION_ABORTED; returns once it has ended. FALSE with ERROR_NOT_FOUND when no
// request of that record runs. Any thread.
BOOL CancelIPChangeNotify(OVERLAPPED* overlapped);

namespace net::test {
// How many address-change requests run in this process, so that a test knows the watch is
// listening before it changes an address.
size_t RunningAddrChangeRequests();
// Waits until at least count requests run; false when the time is up first.
bool WaitForRunningAddrChangeRequests(size_t count, DWORD milliseconds);
}  // namespace net::test

}  // namespace win
PLATFORM_API_END
