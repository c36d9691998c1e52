// A certificate authority of the test's own, made with openssl, and a server certificate it
// signed for 127.0.0.1: an https server of the test (HttpPeer with the certificate and key)
// is then trusted by name once the client trusts CaFile(), and by nothing else.
#pragma once

#include <chrono>
#include <fstream>
#include <string>

#include "tests/support/RunProgram.h"

namespace kelda_test {

class TestCa {
 public:
  // Makes the files in folder (which must exist); Ready() tells whether openssl made them all.
  explicit TestCa(std::string folder) : _folder(std::move(folder)) {
    RunOptions quiet;
    quiet.captureOutput = false;
    quiet.timeout = std::chrono::seconds(60);
    std::ofstream(_folder + "/server.ext") << "basicConstraints=CA:FALSE\nsubjectAltName=IP:127.0.0.1\n";
    const auto ec = [](std::vector<std::string> args) {
      args.insert(args.end(), {"-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes"});
      return args;
    };
    _ready =
        Run(ec({"openssl", "req", "-x509", "-subj", "/CN=Kelda Test CA", "-days", "2", "-addext",
                "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign",
                "-keyout", _folder + "/ca.key", "-out", CaFile()}),
            quiet)
                .exitCode == 0 &&
        Run(ec({"openssl", "req", "-subj", "/CN=127.0.0.1", "-keyout", KeyFile(), "-out", _folder + "/server.csr"}),
            quiet)
                .exitCode == 0 &&
        Run({"openssl", "x509", "-req", "-in", _folder + "/server.csr", "-CA", CaFile(), "-CAkey",
             _folder + "/ca.key", "-CAcreateserial", "-days", "2", "-extfile", _folder + "/server.ext", "-out",
             CertificateFile()},
            quiet)
                .exitCode == 0;
  }

  bool Ready() const { return _ready; }
  std::string CaFile() const { return _folder + "/ca.pem"; }
  std::string CertificateFile() const { return _folder + "/server.pem"; }
  std::string KeyFile() const { return _folder + "/server.key"; }

 private:
  std::string _folder;
  bool _ready = false;
};

}  // namespace kelda_test
