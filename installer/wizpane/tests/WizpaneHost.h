// The installer's side of the tests: libwizpane.so loaded with dlopen and its exports looked
// up by name, as the installer finds them.
#pragma once

#include "installer/dialogs/testing/LibraryHost.h"

namespace wizpane_test {

// The library, loaded once for the test process as the installer loads it once.
inline const installer_test::LibraryHost& Host() {
  static installer_test::LibraryHost host(WIZPANE_LIBRARY);
  return host;
}

}  // namespace wizpane_test
