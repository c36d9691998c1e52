// The installer's side of the tests: libwizpane.so loaded with dlopen and its exports looked
// up by name, as the installer finds them.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace wizpane_test {

class WizpaneHost {
 public:
  WizpaneHost() : _library(dlopen(WIZPANE_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~WizpaneHost() {
    if (_library) dlclose(_library);
  }
  WizpaneHost(const WizpaneHost&) = delete;
  WizpaneHost& operator=(const WizpaneHost&) = delete;

  template <typename F>
  F* Get(const char* name) const {
    void* symbol = _library ? dlsym(_library, name) : nullptr;
    EXPECT_NE(nullptr, symbol) << name;
    return reinterpret_cast<F*>(symbol);
  }

 private:
  void* _library;
};

inline const WizpaneHost& Host() {
  static WizpaneHost host;
  return host;
}

}  // namespace wizpane_test
