// The MTP file service's memory of where the phone's objects are: each object id known with
// its path (a path from the storage's root, "\" and the names joined by "\"; the root itself is
// "\"), its storage kind and whether it is a folder, and per storage kind the id of each path.
// Paths are matched without regard to letter case, as the PC's own paths are.
//
// Threads: any; the cache locks itself.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>
#include <string>

#include "platform/text/CString.h"

class CMTPObjectPathCache {
 public:
  // Records (or records again) the object at path on a storage of the kind. A storage object
  // is recorded with the path "\" and counts as a folder; of several storages of one kind, the
  // first recorded keeps the kind's "\".
  void Record(const CString& objectId, const CString& path, int32_t kind, bool folder);
  bool IsKnownFolder(const CString& objectId) const;
  bool IsKnownFile(const CString& objectId) const;
  // The path of a known object; empty for one not known.
  CString GetPath(const CString& objectId) const;
  // The id of the object at path on the kind's storage; empty when not known.
  CString GetObjectId(int32_t kind, const CString& path) const;
  // The kind of the storage whose root the id is; -1 when none was recorded.
  int32_t GetStorageKind(const CString& storageId) const;
  // Forgets the object when it is known on a storage of the kind.
  void Remove(const CString& objectId, int32_t kind);
  // Forgets the object at path and everything below it on the kind's storage.
  void RemoveTree(int32_t kind, const CString& path);
  void Clear();

  // The path of name in folder: the two joined by one "\".
  static CString JoinPath(const CString& folder, const CString& name);

 private:
  struct Entry {
    std::wstring path;
    int32_t kind;
    bool folder;
  };
  static std::wstring Key(const std::wstring& path);
  // Drops the path's id when it is this object's (the caller holds the lock).
  void Unmap(const std::wstring& id, const Entry& entry);

  mutable std::mutex _lock;
  std::map<std::wstring, Entry> _objects;                         // by object id
  std::map<int32_t, std::map<std::wstring, std::wstring>> _paths;  // kind -> upper-case path -> id
};
