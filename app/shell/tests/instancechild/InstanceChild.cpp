// A second start of the program as the single-instance test sees it: the guard's test with the
// window name of the first argument. Exit code 0: it would run (no other instance), 3: it
// handed over and ends.
#include <string>

#include "app/shell/SInstanceGuard.h"
#include "platform/text/Convert.h"

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  SInstanceGuard guard;
  return guard.CheckSingleInstance(win::Utf8ToWide(argv[1])) ? 0 : 3;
}
