// What the link's socket classes share: ending their threads, waiting on a socket that a close
// can interrupt at once, address texts and the stream sockets' options.
#pragma once

#include <netinet/in.h>

#include <string>
#include <thread>

#include "platform/base/UniqueFd.h"

namespace link_socket {

// The socket buffers both ways.
constexpr int kBufferBytes = 1048576;

// Joins the thread; a thread that is the caller cannot wait for itself, so it is let go and
// ends on its own once the call returns, holding what it needs.
void JoinUnlessSelf(std::thread& thread);

std::string AddressText(const sockaddr_in& address);

// A non-blocking eventfd that interrupts WaitReady: Wake writes it, Drain empties it before
// the next wait.
win::base::UniqueFd NewWake();
void Wake(const win::base::UniqueFd& wake);
void Drain(const win::base::UniqueFd& wake);

// Waits until fd has events, wake is written, or timeoutMs pass (-1: no limit). 1 ready, 0 the
// deadline, -1 woken or failed.
int WaitReady(int fd, int wake, short events, int timeoutMs);

// Small messages go out at once instead of waiting for the acknowledgement of the one before.
void SetNoDelay(int fd);

// An IPv4 TCP socket with address reuse, 1 MiB buffers and no send delay; invalid when one of them failed
// (code: -1991 no socket, -1990 an option refused).
win::base::UniqueFd NewStreamSocket(int& code);

}  // namespace link_socket
