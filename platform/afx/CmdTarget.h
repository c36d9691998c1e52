// Message maps: static tables of typed entries, chained from a class to its base, walked from
// the most derived class (the first match wins). A handler that wants the framework's
// handling calls its base class's handler or Default() itself.
//
//   class Frame : public CWnd {
//     DECLARE_MESSAGE_MAP()
//     afx_msg int OnCreate(CREATESTRUCTW* cs);
//   };
//   BEGIN_MESSAGE_MAP(Frame, CWnd)
//     ON_WM_CREATE()
//     ON_MESSAGE(WM_APP + 106, &Frame::OnHandOver)
//   END_MESSAGE_MAP()
//
// Each ON_... entry is built from a member pointer, so a handler of the wrong shape does not
// compile.
#pragma once

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

class CCmdTarget;

struct MsgMapEntry {
  enum Kind : UINT { Window, Command, Thread };
  UINT msg;
  const UINT* registered;  // a message id read at run time (RegisterWindowMessage)
  UINT idFirst;            // command entries: the range of command ids
  UINT idLast;
  Kind kind;
  LRESULT (*thunk)(CCmdTarget* target, WPARAM wParam, LPARAM lParam);
};

struct MessageMap {
  const MessageMap* (*base)();
  const MsgMapEntry* entries;  // ends with an entry without thunk
};

class CCmdTarget {
 public:
  virtual ~CCmdTarget() = default;
  virtual const MessageMap* GetMessageMap() const { return GetThisMessageMap(); }
  static const MessageMap* GetThisMessageMap();

  // The entry of a window or thread message (kind Window or Thread), or of a command id.
  const MsgMapEntry* FindEntry(MsgMapEntry::Kind kind, UINT msg, UINT commandId = 0) const;
};

namespace afx {
template <typename T>
struct MemberClass;
template <typename C, typename R, typename... A>
struct MemberClass<R (C::*)(A...)> {
  using type = C;
};
template <auto Pmf>
using ClassOf = typename MemberClass<decltype(Pmf)>::type;
}  // namespace afx

}  // namespace win

#define afx_msg

#define DECLARE_MESSAGE_MAP()                          \
 protected:                                            \
  static const ::win::MessageMap* GetThisMessageMap(); \
  const ::win::MessageMap* GetMessageMap() const override;

#define BEGIN_MESSAGE_MAP(theClass, baseClass)                                             \
  const ::win::MessageMap* theClass::GetMessageMap() const { return GetThisMessageMap(); } \
  const ::win::MessageMap* theClass::GetThisMessageMap() {                                 \
    using ThisClass [[maybe_unused]] = theClass;                                           \
    using TheBaseClass = baseClass;                                                        \
    static constexpr ::win::MsgMapEntry entries[] = {
#define END_MESSAGE_MAP()                                                        \
  ::win::MsgMapEntry { 0, nullptr, 0, 0, ::win::MsgMapEntry::Window, nullptr }   \
  }                                                                              \
  ;                                                                              \
  static const ::win::MessageMap map{&TheBaseClass::GetThisMessageMap, entries}; \
  return &map;                                                                   \
  }

// Entries that name their message and handler directly.
#define ON_MESSAGE(message, memberFxn) ::win::afx::OnMessage<message, memberFxn>(),
#define ON_REGISTERED_MESSAGE(variable, memberFxn) ::win::afx::OnRegistered<&variable, memberFxn>(),
#define ON_THREAD_MESSAGE(message, memberFxn) ::win::afx::OnThreadMessage<message, memberFxn>(),
#define ON_REGISTERED_THREAD_MESSAGE(variable, memberFxn) \
  ::win::afx::OnRegisteredThread<&variable, memberFxn>(),
#define ON_COMMAND(id, memberFxn) ::win::afx::OnCommandEntry<id, id, memberFxn>(),
#define ON_COMMAND_RANGE(idFirst, idLast, memberFxn) ::win::afx::OnCommandRange<idFirst, idLast, memberFxn>(),

namespace win::afx {

template <UINT Msg, auto Pmf>
constexpr MsgMapEntry OnMessage() {
  return {Msg, nullptr, 0, 0, MsgMapEntry::Window, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
            return (static_cast<ClassOf<Pmf>*>(t)->*Pmf)(w, l);
          }};
}

template <const UINT* Id, auto Pmf>
constexpr MsgMapEntry OnRegistered() {
  return {0, Id, 0, 0, MsgMapEntry::Window, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
            return (static_cast<ClassOf<Pmf>*>(t)->*Pmf)(w, l);
          }};
}

template <UINT Msg, auto Pmf>
constexpr MsgMapEntry OnThreadMessage() {
  return {Msg, nullptr, 0, 0, MsgMapEntry::Thread, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
            (static_cast<ClassOf<Pmf>*>(t)->*Pmf)(w, l);
            return 0;
          }};
}

template <const UINT* Id, auto Pmf>
constexpr MsgMapEntry OnRegisteredThread() {
  return {0, Id, 0, 0, MsgMapEntry::Thread, [](CCmdTarget* t, WPARAM w, LPARAM l) -> LRESULT {
            (static_cast<ClassOf<Pmf>*>(t)->*Pmf)(w, l);
            return 0;
          }};
}

template <UINT First, UINT Last, auto Pmf>
constexpr MsgMapEntry OnCommandEntry() {
  return {
      WM_COMMAND, nullptr, First, Last, MsgMapEntry::Command, [](CCmdTarget* t, WPARAM, LPARAM) -> LRESULT {
        (static_cast<ClassOf<Pmf>*>(t)->*Pmf)();
        return 0;
      }};
}

template <UINT First, UINT Last, auto Pmf>
constexpr MsgMapEntry OnCommandRange() {
  return {
      WM_COMMAND, nullptr, First, Last, MsgMapEntry::Command, [](CCmdTarget* t, WPARAM w, LPARAM) -> LRESULT {
        (static_cast<ClassOf<Pmf>*>(t)->*Pmf)(UINT(LOWORD(w)));
        return 0;
      }};
}

}  // namespace win::afx

PLATFORM_API_END
