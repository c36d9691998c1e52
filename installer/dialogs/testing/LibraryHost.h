// The installer's side of the installer libraries' tests: a library loaded with dlopen and its
// exports looked up by name, as the installer finds them.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace installer_test {

class LibraryHost {
 public:
  explicit LibraryHost(const char* path) : _library(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
  ~LibraryHost() {
    if (_library) dlclose(_library);
  }
  LibraryHost(const LibraryHost&) = delete;
  LibraryHost& operator=(const LibraryHost&) = delete;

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

}  // namespace installer_test
