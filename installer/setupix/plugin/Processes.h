// Finding and ending processes by their executable. Installer's thread.
#pragma once

#include <string>

namespace setupix {

// The name a process is matched by: ".exe" (any case) dropped from the end, case folded, so
// that "MorvaneKelda.exe" names the program "MorvaneKelda".
std::wstring MatchName(std::wstring name);

// Ends the first process whose executable's name matches, after asking when confirm is 1; 1
// once it has ended.
int KillProcessByName(const std::wstring& name, int confirm);

}  // namespace setupix
