#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "CorvexTestSupport.h"
#include "corvex/SSignedFile.h"
#include "corvex/SUtil.h"

using namespace corvex_test;

namespace {

using corvex::settings::kMachineKey;
using corvex::settings::kSettingsKey;

// Key pairs and signatures made by the reference tool.
class SignatureTest : public ::testing::Test {
 public:
  void SetUp() override {
    folder = TestFolder("signed");
    MakeKey("maker", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    MakeKey("ec", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
    MakeKey("other", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    TrustKey("maker");
  }

  void MakeKey(const std::string& name, std::vector<std::string> options) {
    const std::string key = folder + "/" + name;
    options.insert(options.begin(), {"openssl", "genpkey"});
    options.insert(options.end(), {"-out", key + ".key"});
    ASSERT_EQ(0, kelda_test::Run(options).exitCode);
    ASSERT_EQ(
        0,
        kelda_test::Run({"openssl", "pkey", "-in", key + ".key", "-pubout", "-out", key + ".pem"}).exitCode);
  }

  void TrustKey(const std::string& name) {
    PutText(win::HKEY_LOCAL_MACHINE, kMachineKey, L"SignatureKeyFile",
            win::Utf8ToWide(folder + "/" + name + ".pem"));
  }

  // A program of some size, signed by the named key; answers its path.
  std::string SignedProgram(const std::string& name, const std::string& signer) {
    const std::string path = folder + "/" + name;
    WriteBytes(path, RandomBytes(300 * 1024, 42));
    Sign(path, signer);
    return path;
  }

  void Sign(const std::string& path, const std::string& signer) {
    ASSERT_EQ(0, kelda_test::Run({"openssl", "dgst", "-sha256", "-sign", folder + "/" + signer + ".key",
                                  "-out", path + ".sig", path})
                     .exitCode);
  }

  std::string folder;
};

TEST_F(SignatureTest, AFileSignedByTheTrustedKeyPasses) {
  for (const char* signer : {"maker", "ec"}) {
    TrustKey(signer);
    const std::string path = SignedProgram(std::string("setup-") + signer, signer);
    EXPECT_EQ(0, SUtil::GetVerifySignature(W(path))) << signer;
    EXPECT_TRUE(DFP_GetVerifySignature(W(path).GetString())) << signer;
  }
}

TEST_F(SignatureTest, EveryOtherFileFails) {
  struct Case {
    const char* what;
    void (*prepare)(SignatureTest& t, const std::string& path);
    long status;
    const wchar_t* line;  // the status's own log line, when it has one
  } cases[] = {
      {"one byte changed after signing",
       [](SignatureTest&, const std::string& p) {
         std::string bytes = Slurp(p);
         bytes[bytes.size() / 2] ^= 1;
         WriteBytes(p, bytes);
       },
       corvex::TRUST_E_BAD_DIGEST, L"unknown error(-2146869232)"},
      {"signed by another key", [](SignatureTest& t, const std::string& p) { t.Sign(p, "other"); },
       corvex::TRUST_E_BAD_DIGEST, nullptr},
      {"no signature file", [](SignatureTest&, const std::string& p) { std::remove((p + ".sig").c_str()); },
       corvex::TRUST_E_NOSIGNATURE, L"WinVerifyTrust returns : TRUST_E_NOSIGNATURE"},
      {"an empty signature file", [](SignatureTest&, const std::string& p) { WriteBytes(p + ".sig", ""); },
       corvex::TRUST_E_NOSIGNATURE, nullptr},
      {"a signature file that cannot be read",
       [](SignatureTest&, const std::string& p) {
         std::remove((p + ".sig").c_str());
         ::mkdir((p + ".sig").c_str(), 0700);
       },
       1, L"WinVerifyTrust returns : TRUST_E_NOSIGNATURE"},
      {"a path where nothing is", [](SignatureTest&, const std::string& p) { std::remove(p.c_str()); },
       long(win::HRESULT_FROM_WIN32(win::ERROR_FILE_NOT_FOUND)), nullptr},
      {"a folder",
       [](SignatureTest&, const std::string& p) {
         std::remove(p.c_str());
         ::mkdir(p.c_str(), 0700);
       },
       corvex::TRUST_E_SUBJECT_FORM_UNKNOWN, L"WinVerifyTrust returns : TRUST_E_SUBJECT_FORM_UNKNOWN"},
      {"a trusted key that cannot be read",
       [](SignatureTest& t, const std::string&) { std::remove((t.folder + "/maker.pem").c_str()); },
       corvex::TRUST_E_PROVIDER_UNKNOWN, L"WinVerifyTrust returns : TRUST_E_PROVIDER_UNKNOWN"},
  };
  int n = 0;
  for (const Case& c : cases) {
    if (!Exists(folder + "/maker.pem"))
      MakeKey("maker", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
    const std::string path = SignedProgram("case" + std::to_string(n++), "maker");
    c.prepare(*this, path);
    DebugCapture capture;
    EXPECT_EQ(c.status, SUtil::GetVerifySignature(W(path))) << c.what;
    if (c.line) {
      EXPECT_TRUE(capture.Saw(L"[SUtil::GetVerifySignature]", c.line)) << c.what;
    }
    EXPECT_FALSE(DFP_GetVerifySignature(W(path).GetString())) << c.what;
    EXPECT_TRUE(capture.Saw(L"DFP_GetVerifySignature", L"Error on verifying signature : ")) << c.what;
  }
  EXPECT_FALSE(DFP_GetVerifySignature(nullptr));
}

TEST_F(SignatureTest, OnlyTheMachineWideSettingNamesTheKey) {
  // A user's own programs can write the user's settings, so a key named there is not trusted.
  corvex_test::DeleteValue(win::HKEY_LOCAL_MACHINE, kMachineKey, L"SignatureKeyFile");
  PutText(win::HKEY_CURRENT_USER, kSettingsKey, L"SignatureKeyFile", win::Utf8ToWide(folder + "/other.pem"));
  const std::string path = SignedProgram("setup", "other");
  // The key shipped in the install folder's resources is the one asked.
  EXPECT_EQ(corvex::TRUST_E_BAD_DIGEST, SUtil::GetVerifySignature(W(path)));
  const std::string shipped = std::string(KELDA_BINARY_DIR) + "/bin/resources/keys/release-signing.pem";
  EXPECT_EQ(0, kelda_test::Run({"openssl", "pkey", "-pubin", "-noout", "-in", shipped}).exitCode);
}

TEST_F(SignatureTest, TheCheckedFileIsTheOneThatStaysOpen) {
  const std::string path = SignedProgram("setup", "maker");
  const std::string checked = Slurp(path);
  SSignedFile file;
  ASSERT_EQ(0, file.Open(W(path)));
  ASSERT_GE(file.Descriptor(), 0);

  // Another file is put at the path after the check.
  WriteBytes(path + ".new", "#!/bin/sh\necho replaced\n");
  ASSERT_EQ(0, std::rename((path + ".new").c_str(), path.c_str()));

  std::string read(checked.size(), '\0');
  ASSERT_EQ(ssize_t(checked.size()), ::pread(file.Descriptor(), read.data(), read.size(), 0));
  EXPECT_EQ(checked, read);

  SSignedFile moved(std::move(file));
  EXPECT_EQ(-1, file.Descriptor());
  EXPECT_GE(moved.Descriptor(), 0);
  EXPECT_NE(0, moved.Open(W(path)));  // the replacement has no valid signature
  EXPECT_EQ(-1, moved.Descriptor());
}

}  // namespace
