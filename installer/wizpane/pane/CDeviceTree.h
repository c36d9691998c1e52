// The tree control that a USB walk fills: items with a text and a parameter, each the last or
// first child of its parent. It is never shown, so it is kept as a tree of items without a
// window. Installer's thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace wizpane {

struct TreeItem;
using HTREEITEM = TreeItem*;

class CDeviceTree {
 public:
  static inline HTREEITEM const TVI_ROOT = nullptr;
  enum class Place { kFirst, kLast };

  CDeviceTree();
  ~CDeviceTree();
  CDeviceTree(const CDeviceTree&) = delete;
  CDeviceTree& operator=(const CDeviceTree&) = delete;

  // Items are the ones this tree returned and still holds. A new item under the parent
  // (TVI_ROOT: at the top); null when the insertion fails.
  HTREEITEM InsertItem(const std::wstring& text, uintptr_t param, HTREEITEM parent, Place place = Place::kLast);
  void DeleteAllItems();
  HTREEITEM GetRootItem() const;
  HTREEITEM GetChildItem(HTREEITEM item) const;
  HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
  uintptr_t GetItemData(HTREEITEM item) const;
  std::wstring GetItemText(HTREEITEM item) const;
  void SelectItem(HTREEITEM item) { _selected = item; }
  HTREEITEM GetSelectedItem() const { return _selected; }
  size_t GetCount() const;

  // Test seam: the next insertions fail.
  bool failInsertions = false;

 private:
  std::unique_ptr<TreeItem> _top;  // the invisible root; its children are the top items
  HTREEITEM _selected = nullptr;
};

}  // namespace wizpane
