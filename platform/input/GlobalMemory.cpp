#include "platform/input/GlobalMemory.h"

#include <map>
#include <memory>
#include <mutex>
#include <new>

namespace win {
namespace global {

struct Block {
  std::unique_ptr<BYTE[]> bytes;
  SIZE_T size = 0;
  bool moveable = false;
  unsigned locks = 0;
};

struct Table {
  std::mutex m;
  std::map<HGLOBAL, std::unique_ptr<Block>> blocks;
};

Table& TheTable() {
  // Built on first use and kept to the very end of the process: the clipboard store frees
  // its blocks from its own destructor.
  static Table* table = new Table;
  return *table;
}

}  // namespace global

using global::TheTable;

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  auto block = std::make_unique<global::Block>();
  // One byte at least, so that an empty block still has an address of its own.
  block->bytes.reset(new (std::nothrow) BYTE[bytes ? bytes : 1]());
  if (!block->bytes) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  block->size = bytes;
  block->moveable = (flags & GMEM_MOVEABLE) != 0;
  global::Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.m);
  HGLOBAL handle =
      block->moveable ? static_cast<HGLOBAL>(block.get()) : static_cast<HGLOBAL>(block->bytes.get());
  t.blocks.emplace(handle, std::move(block));
  return handle;
}

namespace {

// Runs f on the block of a handle under the table's lock; `invalid` with
// ERROR_INVALID_HANDLE when the handle names no block.
template <typename R, typename F>
R WithBlock(HGLOBAL mem, R invalid, F f) {
  global::Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.m);
  auto it = t.blocks.find(mem);
  if (it == t.blocks.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return invalid;
  }
  return f(*it->second);
}

}  // namespace

LPVOID GlobalLock(HGLOBAL mem) {
  return WithBlock(mem, LPVOID(nullptr), [](global::Block& b) -> LPVOID {
    if (b.moveable) ++b.locks;
    return b.bytes.get();
  });
}

BOOL GlobalUnlock(HGLOBAL mem) {
  return WithBlock(mem, FALSE, [](global::Block& b) -> BOOL {
    if (!b.moveable) return TRUE;  // fixed blocks are never locked
    if (b.locks == 0) {
      SetLastError(ERROR_NOT_LOCKED);
      return FALSE;
    }
    if (--b.locks > 0) return TRUE;
    SetLastError(0);
    return FALSE;
  });
}

SIZE_T GlobalSize(HGLOBAL mem) {
  return WithBlock(mem, SIZE_T(0), [](global::Block& b) { return b.size; });
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  if (!mem) return nullptr;
  global::Table& t = TheTable();
  std::lock_guard<std::mutex> lock(t.m);
  if (t.blocks.erase(mem) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  return nullptr;
}

}  // namespace win
