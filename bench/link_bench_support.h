// What the link's benchmarks share: loopback sockets for the peer that plays the phone, and an
// adb that does nothing (a loopback link needs no port forward).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// A listening socket on 127.0.0.1; port gets the system's choice.
inline int listenLoopback(int& port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a));
  ::listen(fd, 4);
  socklen_t length = sizeof(a);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &length);
  port = ntohs(a.sin_port);
  return fd;
}

inline int connectLoopback(int port) {
  const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) return -1;
  const int on = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
  return fd;
}

// Puts an adb that does nothing first on PATH, in folder (made if missing); its path.
inline std::string quietAdb(const std::string& folder) {
  ::mkdir(folder.c_str(), 0700);
  const std::string adb = folder + "/adb";
  if (FILE* f = std::fopen(adb.c_str(), "w")) {
    std::fputs("#!/bin/sh\nexit 0\n", f);
    std::fclose(f);
  }
  ::chmod(adb.c_str(), 0700);
  ::setenv("PATH", (folder + ":/usr/bin:/bin").c_str(), 1);
  return adb;
}
