// The program's resources: files of the install folder, resources/<type>/<id>.<ext>
// (png/17930.png, icon/263.png, cursor/340.png beside cursor/340.hotspot, menu/128.json).
// Resources are named by number (MAKEINTRESOURCE); a name that is not a number is not found.
// A type is a standard number (RT_ICON, RT_MENU, ...) or a word of letters, digits and '_'
// ("PNG"), which names its folder in lower case. A resource found once stays loaded, read
// only, for the life of the process, as a module's resources do. Any thread.
#pragma once

#include <string>

#include "platform/win/WinUser.h"
#include "platform/base/Export.h"

PLATFORM_API_BEGIN

namespace win {

struct HRSRC__;
using HRSRC = HRSRC__*;

inline const wchar_t* const RT_CURSOR = MAKEINTRESOURCEW(1);
inline const wchar_t* const RT_BITMAP = MAKEINTRESOURCEW(2);
inline const wchar_t* const RT_ICON = MAKEINTRESOURCEW(3);
inline const wchar_t* const RT_MENU = MAKEINTRESOURCEW(4);
inline const wchar_t* const RT_DIALOG = MAKEINTRESOURCEW(5);
inline const wchar_t* const RT_STRING = MAKEINTRESOURCEW(6);
inline const wchar_t* const RT_RCDATA = MAKEINTRESOURCEW(10);
inline const wchar_t* const RT_GROUP_CURSOR = MAKEINTRESOURCEW(12);
inline const wchar_t* const RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline const wchar_t* const RT_HTML = MAKEINTRESOURCEW(23);

constexpr LONG ERROR_RESOURCE_DATA_NOT_FOUND = 1812;
constexpr LONG ERROR_RESOURCE_TYPE_NOT_FOUND = 1813;
constexpr LONG ERROR_RESOURCE_NAME_NOT_FOUND = 1814;

// The module is not looked at: every resource is the install folder's.
HRSRC FindResourceW(HMODULE module, const wchar_t* name, const wchar_t* type);
HGLOBAL LoadResource(HMODULE module, HRSRC resource);
void* LockResource(HGLOBAL data);
DWORD SizeofResource(HMODULE module, HRSRC resource);
BOOL FreeResource(HGLOBAL data);

namespace afx {
// The file of a resource, or empty (with the error set) when there is none.
std::string ResourceFile(const wchar_t* name, const wchar_t* type);
}  // namespace afx

}  // namespace win

PLATFORM_API_END
