#include "app/link/MTPObjectPathCache.h"

#include <cwctype>
#include <vector>

std::wstring CMTPObjectPathCache::Key(const std::wstring& path) {
  std::wstring key = path;
  for (wchar_t& c : key) c = c == L'/' ? L'\\' : wchar_t(std::towupper(c));
  while (key.size() > 1 && key.back() == L'\\') key.pop_back();
  if (key.empty() || key[0] != L'\\') key.insert(key.begin(), L'\\');
  return key;
}

void CMTPObjectPathCache::Unmap(const std::wstring& id, const Entry& entry) {
  auto& table = _paths[entry.kind];
  auto it = table.find(Key(entry.path));
  if (it != table.end() && it->second == id) table.erase(it);
}

CString CMTPObjectPathCache::JoinPath(const CString& folder, const CString& name) {
  std::wstring path = folder.GetString();
  if (path.empty() || path.back() != L'\\') path += L'\\';
  return (path + name.GetString()).c_str();
}

void CMTPObjectPathCache::Record(const CString& objectId, const CString& path, int32_t kind, bool folder) {
  std::lock_guard<std::mutex> hold(_lock);
  const std::wstring id = objectId.GetString();
  auto old = _objects.find(id);
  if (old != _objects.end()) Unmap(old->first, old->second);
  _objects[id] = Entry{path.GetString(), kind, folder};
  const std::wstring key = Key(path.GetString());
  // Of several storages of one kind the service works on the first: its root keeps "\".
  if (key == L"\\")
    _paths[kind].emplace(key, id);
  else
    _paths[kind][key] = id;
}

bool CMTPObjectPathCache::IsKnownFolder(const CString& objectId) const {
  std::lock_guard<std::mutex> hold(_lock);
  auto it = _objects.find(objectId.GetString());
  return it != _objects.end() && it->second.folder;
}

bool CMTPObjectPathCache::IsKnownFile(const CString& objectId) const {
  std::lock_guard<std::mutex> hold(_lock);
  auto it = _objects.find(objectId.GetString());
  return it != _objects.end() && !it->second.folder;
}

CString CMTPObjectPathCache::GetPath(const CString& objectId) const {
  std::lock_guard<std::mutex> hold(_lock);
  auto it = _objects.find(objectId.GetString());
  return it == _objects.end() ? CString() : CString(it->second.path.c_str());
}

CString CMTPObjectPathCache::GetObjectId(int32_t kind, const CString& path) const {
  std::lock_guard<std::mutex> hold(_lock);
  auto table = _paths.find(kind);
  if (table == _paths.end()) return CString();
  auto it = table->second.find(Key(path.GetString()));
  return it == table->second.end() ? CString() : CString(it->second.c_str());
}

int32_t CMTPObjectPathCache::GetStorageKind(const CString& storageId) const {
  std::lock_guard<std::mutex> hold(_lock);
  auto it = _objects.find(storageId.GetString());
  return it != _objects.end() && it->second.path == L"\\" ? it->second.kind : -1;
}

void CMTPObjectPathCache::Remove(const CString& objectId, int32_t kind) {
  std::lock_guard<std::mutex> hold(_lock);
  auto it = _objects.find(objectId.GetString());
  if (it == _objects.end() || it->second.kind != kind) return;
  Unmap(it->first, it->second);
  _objects.erase(it);
}

void CMTPObjectPathCache::RemoveTree(int32_t kind, const CString& path) {
  std::lock_guard<std::mutex> hold(_lock);
  const std::wstring top = Key(path.GetString());
  const std::wstring below = top == L"\\" ? top : top + L'\\';
  auto& table = _paths[kind];
  for (auto it = table.begin(); it != table.end();) {
    if (it->first == top || it->first.compare(0, below.size(), below) == 0) {
      _objects.erase(it->second);
      it = table.erase(it);
    } else {
      ++it;
    }
  }
}

void CMTPObjectPathCache::Clear() {
  std::lock_guard<std::mutex> hold(_lock);
  _objects.clear();
  _paths.clear();
}
