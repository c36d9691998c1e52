// The installer's side of the tests: libsetupix.so loaded with dlopen and its exports looked
// up by name, as the installer finds them.
#pragma once

#include "installer/dialogs/testing/LibraryHost.h"

namespace setupix_test {

// The library, loaded once for the test process as the installer loads it once.
inline const installer_test::LibraryHost& Host() {
  static installer_test::LibraryHost host(SETUPIX_LIBRARY);
  return host;
}

}  // namespace setupix_test
