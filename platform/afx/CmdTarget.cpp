#include "platform/afx/CmdTarget.h"

namespace win {

const MessageMap* CCmdTarget::GetThisMessageMap() {
  static constexpr MsgMapEntry none[] = {{0, nullptr, 0, 0, MsgMapEntry::Window, nullptr}};
  static const MessageMap map{nullptr, none};
  return &map;
}

const MsgMapEntry* CCmdTarget::FindEntry(MsgMapEntry::Kind kind, UINT msg, UINT commandId) const {
  // The most derived class first: its entry wins over its bases'.
  for (const MessageMap* map = GetMessageMap(); map; map = map->base ? map->base() : nullptr) {
    for (const MsgMapEntry* e = map->entries; e->thunk; ++e) {
      if (e->kind != kind) continue;
      if (kind == MsgMapEntry::Command) {
        if (commandId >= e->idFirst && commandId <= e->idLast) return e;
      } else if ((e->registered ? *e->registered : e->msg) == msg) {
        return e;
      }
    }
  }
  return nullptr;
}

}  // namespace win
