// A network of the test's own: the calling thread moves into a new network namespace that has
// only its loopback, brought up, so that the test may listen on fixed ports that other tests
// on the machine use at the same time. The threads and programs that the calling thread starts
// afterwards are in it too; threads started before stay outside. As root the namespace is
// made directly; otherwise a user namespace is made around it, which works only while the
// process has a single thread and where the system allows unprivileged user namespaces. A
// test skips, saying why, where neither works.
#pragma once

#include <fcntl.h>
#include <net/if.h>
#include <sched.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kelda_test {

namespace own_network_detail {

inline bool WriteFile(const std::string& path, const std::string& text) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == ssize_t(text.size());
  ::close(fd);
  return ok;
}

}  // namespace own_network_detail

// True once the calling thread is in a namespace of its own with the loopback up; false with
// the reason when this machine cannot make one.
inline bool EnterOwnNetwork(std::string& whyNot) {
  if (::unshare(CLONE_NEWNET) != 0) {
    const uid_t uid = ::geteuid();
    const gid_t gid = ::getegid();
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNET) != 0) {
      whyNot = std::string("no network namespace could be made (") + std::strerror(errno) +
               "): it needs root or unprivileged user namespaces in a single-threaded process";
      return false;
    }
    // The test's own user is root inside, which the loopback's switch needs.
    if (!own_network_detail::WriteFile("/proc/self/setgroups", "deny") ||
        !own_network_detail::WriteFile("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") ||
        !own_network_detail::WriteFile("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1")) {
      whyNot = "the user namespace's identity maps could not be written";
      return false;
    }
  }
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) {
    whyNot = "no socket in the new namespace";
    return false;
  }
  ifreq request = {};
  std::strncpy(request.ifr_name, "lo", IFNAMSIZ - 1);
  bool up = ::ioctl(s, SIOCGIFFLAGS, &request) == 0;
  if (up) {
    request.ifr_flags = short(request.ifr_flags | IFF_UP);
    up = ::ioctl(s, SIOCSIFFLAGS, &request) == 0;
  }
  const int error = errno;
  ::close(s);
  if (!up)
    whyNot = std::string("the namespace's loopback could not be brought up (") + std::strerror(error) + ")";
  return up;
}

}  // namespace kelda_test
