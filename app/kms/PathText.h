// Path texts of the keyboard-and-mouse file transfer: parts joined with '/', folders with or
// without their trailing separator.
#pragma once

#include "platform/text/CString.h"

namespace kms_path {

inline CString WithSeparator(CString folder) {
  if (!folder.IsEmpty() && folder[folder.GetLength() - 1] != L'/') folder += L'/';
  return folder;
}

// The root "/" keeps its separator.
inline CString WithoutSeparator(CString folder) {
  while (folder.GetLength() > 1 && folder[folder.GetLength() - 1] == L'/')
    folder.Truncate(folder.GetLength() - 1);
  return folder;
}

// The last part of a path ("c" of "/a/b/c" and of "/a/b/c/"); the whole text without a separator.
inline CString LastPart(const CString& path) {
  const CString text = WithoutSeparator(path);
  const int slash = text.ReverseFind(L'/');
  return slash < 0 ? text : text.Mid(slash + 1);
}

}  // namespace kms_path
