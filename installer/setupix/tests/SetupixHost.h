// The installer's side of the tests: libsetupix.so loaded with dlopen and its exports looked
// up by name, as the installer finds them.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace setupix_test {

class SetupixHost {
 public:
  SetupixHost() : _library(dlopen(SETUPIX_LIBRARY, RTLD_NOW | RTLD_LOCAL)) {}
  ~SetupixHost() {
    if (_library) dlclose(_library);
  }
  SetupixHost(const SetupixHost&) = delete;
  SetupixHost& operator=(const SetupixHost&) = delete;

  bool Loaded() const { return _library != nullptr; }

  // The export of that name as a function of type F; a test fails when it is missing.
  template <typename F>
  F* Get(const char* name) const {
    void* symbol = _library ? dlsym(_library, name) : nullptr;
    EXPECT_NE(nullptr, symbol) << name;
    return reinterpret_cast<F*>(symbol);
  }

 private:
  void* _library;
};

// The library, loaded once for the test process as the installer loads it once.
inline const SetupixHost& Host() {
  static SetupixHost host;
  return host;
}

}  // namespace setupix_test
