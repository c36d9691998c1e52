// menuhook reg <library>
// menuhook unreg <library>
//
// Registers (or unregisters) the shell extension by starting the registration program,
// regsvr32 from the install folder or else from PATH, silently and without waiting for it.
// The library path goes to it as one argument of its own, so no character in the path can
// change what it is given. Exit code 0, also for an unknown operation or a count of
// arguments other than two (nothing is started then); 2 when the registration program
// cannot be started.
#include <cstdio>
#include <string>
#include <vector>

#include "platform/process/Process.h"
#include "platform/text/Convert.h"
#include "platform/text/DebugOutput.h"
#include "platform/text/Format.h"

int main(int argc, char** argv) {
  win::OutputDebugStringW(L"menuhook.exe Running!");
  if (argc != 3) return 0;
  const std::string operation = argv[1];
  const std::string library = argv[2];
  win::OutputDebugStringW(win::FormatW(L"[MorvaneKelda] menuhook %S", operation.c_str()).c_str());
  std::vector<std::string> args;
  if (operation == "reg") {
    win::OutputDebugStringW(win::FormatW(L"[MorvaneKelda] %S", library.c_str()).c_str());
    args = {"/s", library};
  } else if (operation == "unreg") {
    args = {"/s", "/u", library};
  } else {
    return 0;
  }
  const std::string program = win::process::ResolveProgram("regsvr32");
  const DWORD error =
      program.empty() ? DWORD(win::ERROR_FILE_NOT_FOUND) : win::process::StartProgram(program, args);
  if (error != win::ERROR_SUCCESS) {
    win::OutputDebugStringW(
        win::FormatW(L"[MorvaneKelda] menuhook: regsvr32 not started (%u)", unsigned(error)).c_str());
    return 2;
  }
  return 0;
}
