// Two network namespaces of a test's own, joined by a veth pair: the "PC" side holds
// 10.207.0.1/24, the "phone" side 10.207.0.2/24, and nothing else is on that link. Code runs
// on the PC side on a thread of its own (setns), so the rest of the test process and the
// machine's own network never see the link. Making namespaces needs root and iproute2; a
// test skips, saying why, where either is missing. Both namespaces (and with them the pair)
// are deleted when the object goes.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "tests/support/RunProgram.h"

namespace kelda_test {

class NetNamespacePair {
 public:
  static constexpr const char* kPcAddress = "10.207.0.1";
  static constexpr const char* kPhoneAddress = "10.207.0.2";
  static constexpr const char* kSilentAddress = "10.207.0.77";  // on the link, but nobody has it

  NetNamespacePair() {
    static std::atomic<int> serial{0};
    const std::string tag = std::to_string(::getpid()) + "n" + std::to_string(serial++);
    _pc = "kelda-pc-" + tag;
    _phone = "kelda-ph-" + tag;
    // Interface names have at most 15 characters.
    _pcLink = "kv" + tag.substr(0, 11) + "a";
    _phoneLink = "kv" + tag.substr(0, 11) + "b";
  }
  ~NetNamespacePair() {
    if (_made & 1) Ip({"netns", "del", _pc});
    if (_made & 2) Ip({"netns", "del", _phone});
  }
  NetNamespacePair(const NetNamespacePair&) = delete;
  NetNamespacePair& operator=(const NetNamespacePair&) = delete;

  // Makes both sides; false with the reason when this machine cannot.
  bool Make(std::string& whyNot) {
    if (::geteuid() != 0) {
      whyNot = "making a network namespace needs root";
      return false;
    }
    if (FindProgram("ip").empty()) {
      whyNot = "iproute2 (ip) is not installed";
      return false;
    }
    if (!Ip({"netns", "add", _pc})) {
      whyNot = "ip netns is not available here (ip netns add failed)";
      return false;
    }
    _made |= 1;
    if (!Ip({"netns", "add", _phone})) {
      whyNot = "a second network namespace could not be made";
      return false;
    }
    _made |= 2;
    const bool ok =
        Ip({"link", "add", _pcLink, "netns", _pc, "type", "veth", "peer", "name", _phoneLink, "netns",
            _phone}) &&
        Ip({"-n", _pc, "addr", "add", std::string(kPcAddress) + "/24", "dev", _pcLink}) &&
        Ip({"-n", _phone, "addr", "add", std::string(kPhoneAddress) + "/24", "dev", _phoneLink}) &&
        Ip({"-n", _pc, "link", "set", _pcLink, "up"}) &&
        Ip({"-n", _phone, "link", "set", _phoneLink, "up"}) &&
        // The kernel gives up on a silent neighbour after three probes 10 ms apart, not 1 s.
        Ip({"-n", _pc, "ntable", "change", "name", "arp_cache", "dev", _pcLink, "retrans", "10"});
    if (!ok) {
      whyNot = "the veth pair could not be set up";
      return false;
    }
    // A veth end reports its carrier a moment after both ends are up; code that picks an
    // interface that is up must not see the link before then.
    if (!WaitUp(_pc, _pcLink) || !WaitUp(_phone, _phoneLink)) {
      whyNot = "the veth pair never came up";
      return false;
    }
    return true;
  }

  std::string PcLink() const { return _pcLink; }
  std::string PhoneLink() const { return _phoneLink; }
  // The namespaces' names, as "ip netns exec" takes them.
  std::string PcNamespace() const { return _pc; }
  std::string PhoneNamespace() const { return _phone; }

  // The hardware address of the phone side, as its namespace reports it.
  std::string PhoneHardwareAddress() const {
    const RunResult r = Run({"ip", "-n", _phone, "-o", "link", "show", _phoneLink});
    const size_t at = r.out.find("link/ether ");
    return at == std::string::npos ? std::string() : r.out.substr(at + 11, 17);
  }

  // Runs work on a thread inside the PC side; false when the thread could not enter it.
  bool RunOnPcSide(const std::function<void()>& work) const {
    bool entered = false;
    std::thread t([&] {
      const int fd = ::open(("/run/netns/" + _pc).c_str(), O_RDONLY | O_CLOEXEC);
      if (fd < 0) return;
      entered = ::setns(fd, CLONE_NEWNET) == 0;
      ::close(fd);
      if (entered) work();
    });
    t.join();
    return entered;
  }

 private:
  static bool WaitUp(const std::string& ns, const std::string& link) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    do {
      const std::string state = Run({"ip", "-n", ns, "-br", "link", "show", "dev", link}).out;
      if (state.find(" UP ") != std::string::npos) return true;
      ::usleep(20000);
    } while (std::chrono::steady_clock::now() < end);
    return false;
  }

  static bool Ip(std::vector<std::string> args) {
    args.insert(args.begin(), "ip");
    return Run(args).exitCode == 0;
  }

  std::string _pc, _phone, _pcLink, _phoneLink;
  int _made = 0;
};

}  // namespace kelda_test
