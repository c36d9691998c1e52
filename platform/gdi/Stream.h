// Streams over global memory blocks: what a picture held in memory (a PNG resource copied into
// a block) is handed to GDI+ as. Only reading is offered: Write answers STG_E_ACCESSDENIED. A
// stream is used by one thread at a time; its reference count may move on any thread.
#pragma once

#include <cstdint>

#include "platform/win/WinDef.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

constexpr HRESULT STG_E_INVALIDFUNCTION = int32_t(0x80030001);
constexpr HRESULT STG_E_ACCESSDENIED = int32_t(0x80030005);
constexpr HRESULT STG_E_INVALIDPOINTER = int32_t(0x80030009);
constexpr HRESULT E_OUTOFMEMORY = int32_t(0x8007000E);

constexpr DWORD STREAM_SEEK_SET = 0;
constexpr DWORD STREAM_SEEK_CUR = 1;
constexpr DWORD STREAM_SEEK_END = 2;

class IStream {
 public:
  virtual ULONG AddRef() = 0;
  // Deletes the stream when the count reaches 0 (and frees the block when the stream was
  // made to).
  virtual ULONG Release() = 0;
  // Copies up to `count` bytes from the position on and moves past them; `read` (when given)
  // gets how many. S_OK (0) when all came, S_FALSE (1) at the end of the block.
  virtual HRESULT Read(void* out, ULONG count, ULONG* read) = 0;
  virtual HRESULT Write(const void* data, ULONG count, ULONG* written) = 0;
  // A position before the start is refused (STG_E_INVALIDFUNCTION) and the position kept.
  virtual HRESULT Seek(int64_t move, DWORD origin, uint64_t* position) = 0;

 protected:
  virtual ~IStream() = default;
};

// A stream over the bytes of a block from GlobalAlloc (its whole GlobalSize), starting at
// position 0 with a reference count of 1. The block must outlive the stream unless
// deleteOnRelease, which makes the stream free it with its last Release. A NULL block (which
// would ask for a new, writable one) or a handle that names no block answers E_INVALIDARG,
// a null out pointer STG_E_INVALIDPOINTER; *stream is NULL then.
HRESULT CreateStreamOnHGlobal(HGLOBAL block, BOOL deleteOnRelease, IStream** stream);

}  // namespace win

PLATFORM_API_END
