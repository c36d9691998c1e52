// Names that arrive from outside (the phone, a web page, an archive entry) and are joined
// onto a folder of ours. Such a name may only ever name something inside that folder.
#pragma once

#include <string>
#include <vector>

#include "corvex/CorvexApi.h"
#include "platform/text/CString.h"

namespace corvex {

// Splits a relative name at '/' and '\\' into its components (empty ones, as in "a//b", are
// dropped). false when the name is empty or would leave the folder it is joined onto: a
// leading separator, a drive ("C:") at its start, a "." or ".." component, or a NUL.
CORVEX_API bool SplitRelativeName(const std::wstring& relative, std::vector<std::wstring>& components);

// folder, '/', and the components of relative joined with '/' (a trailing separator of
// relative is kept). false, with out unchanged, when folder is empty or SplitRelativeName refuses the
// name.
CORVEX_API bool JoinUnderFolder(const CString& folder, const CString& relative, CString& out);

}  // namespace corvex
