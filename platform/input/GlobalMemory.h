// Global memory blocks: the currency of the clipboard and of drag and drop.
//
// A handle names a block of bytes with a lock count. GMEM_FIXED blocks are their own
// address (the handle is the pointer, as callers of fixed blocks expect); moveable blocks
// have a handle of their own and are reached through GlobalLock. Every block starts zeroed,
// whatever the flags say. Handles are checked against the table, so a freed or made-up
// handle answers failure with ERROR_INVALID_HANDLE instead of touching memory. Any thread;
// the table is guarded, the bytes are the caller's business.
#pragma once

#include "platform/base/Export.h"
#include "platform/win/WinDef.h"

PLATFORM_API_BEGIN

namespace win {

constexpr UINT GMEM_FIXED = 0x0000;
constexpr UINT GMEM_MOVEABLE = 0x0002;
constexpr UINT GMEM_ZEROINIT = 0x0040;
constexpr UINT GMEM_DDESHARE = 0x2000;
constexpr UINT GMEM_SHARE = GMEM_DDESHARE;
constexpr UINT GHND = GMEM_MOVEABLE | GMEM_ZEROINIT;
constexpr UINT GPTR = GMEM_FIXED | GMEM_ZEROINIT;

// NULL with ERROR_NOT_ENOUGH_MEMORY when the block cannot be had.
HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes);
// The block's address (NULL for an unknown handle); each call adds one lock.
LPVOID GlobalLock(HGLOBAL mem);
// Takes one lock away: TRUE while locks remain; FALSE with last error 0 once none does,
// FALSE with ERROR_NOT_LOCKED when the block was not locked.
BOOL GlobalUnlock(HGLOBAL mem);
// The size asked for at allocation; 0 for an unknown handle.
SIZE_T GlobalSize(HGLOBAL mem);
// NULL on success; the handle itself when it names no block.
HGLOBAL GlobalFree(HGLOBAL mem);

constexpr LONG ERROR_NOT_LOCKED = 158;

}  // namespace win

PLATFORM_API_END
