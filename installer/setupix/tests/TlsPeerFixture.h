// A loopback HTTPS server with a certificate of the test's own authority, which the platform
// layer is told to trust; the machine's network tables replaced by the test's.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "installer/setupix/tests/SetupixHost.h"
#include "platform/fs/Fs.h"
#include "platform/http/Http.h"
#include "platform/net/Net.h"
#include "platform/registry/Registry.h"
#include "platform/text/Convert.h"
#include "tests/support/HttpPeer.h"
#include "tests/support/TestCa.h"

namespace setupix_test {

class TlsPeerFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(Host().Loaded()) << dlerror();
    kelda_test::UnsetProxies();
    const std::string dir = win::fs::Root() + "/tls";
    ASSERT_TRUE(win::fs::MakeDirectories(dir));
    ca = std::make_unique<kelda_test::TestCa>(dir);
    ASSERT_TRUE(ca->Ready());
    tls = std::make_unique<kelda_test::HttpPeer>("127.0.0.1", 0, ca->CertificateFile(), ca->KeyFile());
    plain = std::make_unique<kelda_test::HttpPeer>();
    ASSERT_NE(0, tls->Port());
    ASSERT_NE(0, plain->Port());
    win::http::test::SetTrustedCaFile(ca->CaFile());
    network = std::make_shared<win::net::test::FixedSource>();
    win::net::test::SetSource(network);
  }
  void TearDown() override {
    win::http::test::SetTrustedCaFile(std::string());
    win::net::test::SetSource(nullptr);
  }

  static void SetText(HKEY root, const wchar_t* key, const wchar_t* name, const std::wstring& value) {
    HKEY opened = nullptr;
    ASSERT_EQ(win::ERROR_SUCCESS,
              win::RegCreateKeyExW(root, key, 0, nullptr, 0, win::KEY_WRITE, nullptr, &opened, nullptr));
    const std::string bytes = win::WideToUtf16LeBytes(value, true);
    ASSERT_EQ(win::ERROR_SUCCESS, win::RegSetValueExW(opened, name, 0, win::REG_SZ,
                                                      reinterpret_cast<const BYTE*>(bytes.data()), DWORD(bytes.size())));
    win::RegCloseKey(opened);
  }

  std::unique_ptr<kelda_test::TestCa> ca;
  std::unique_ptr<kelda_test::HttpPeer> tls, plain;
  std::shared_ptr<win::net::test::FixedSource> network;
};

}  // namespace setupix_test
