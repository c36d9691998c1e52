#include "installer/wizpane/pane/CDeviceTree.h"

#include <functional>

namespace wizpane {

struct TreeItem {
  std::wstring text;
  uintptr_t param = 0;
  TreeItem* parent = nullptr;
  std::vector<std::unique_ptr<TreeItem>> children;
};

CDeviceTree::CDeviceTree() : _top(std::make_unique<TreeItem>()) {}
CDeviceTree::~CDeviceTree() = default;

HTREEITEM CDeviceTree::InsertItem(const std::wstring& text, uintptr_t param, HTREEITEM parent, Place place) {
  if (failInsertions) return nullptr;
  TreeItem* under = parent == TVI_ROOT ? _top.get() : parent;
  auto item = std::make_unique<TreeItem>();
  item->text = text;
  item->param = param;
  item->parent = under;
  TreeItem* made = item.get();
  if (place == Place::kFirst)
    under->children.insert(under->children.begin(), std::move(item));
  else
    under->children.push_back(std::move(item));
  return made;
}

void CDeviceTree::DeleteAllItems() {
  _top->children.clear();
  _selected = nullptr;
}

HTREEITEM CDeviceTree::GetRootItem() const {
  return _top->children.empty() ? nullptr : _top->children.front().get();
}

HTREEITEM CDeviceTree::GetChildItem(HTREEITEM item) const {
  if (!item || item->children.empty()) return nullptr;
  return item->children.front().get();
}

HTREEITEM CDeviceTree::GetNextSiblingItem(HTREEITEM item) const {
  if (!item || !item->parent) return nullptr;
  const auto& siblings = item->parent->children;
  for (size_t i = 0; i + 1 < siblings.size(); ++i)
    if (siblings[i].get() == item) return siblings[i + 1].get();
  return nullptr;
}

uintptr_t CDeviceTree::GetItemData(HTREEITEM item) const { return item ? item->param : 0; }

std::wstring CDeviceTree::GetItemText(HTREEITEM item) const {
  return item ? item->text : std::wstring();
}

size_t CDeviceTree::GetCount() const {
  std::function<size_t(const TreeItem*)> count = [&](const TreeItem* at) {
    size_t n = 0;
    for (const auto& child : at->children) n += 1 + count(child.get());
    return n;
  };
  return count(_top.get());
}

}  // namespace wizpane
