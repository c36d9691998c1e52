/* Preloaded into pontisvc by its program test: the first KELDA_TEST_ACCEPT_FAILURES calls of
 * accept() fail with EMFILE, as they do when the process has run out of descriptors. Running
 * out for real is no way to test this under the sanitizers, whose checks need descriptors of
 * their own. */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <stdatomic.h>
#include <stdlib.h>
#include <sys/socket.h>

typedef int (*AcceptFn)(int, struct sockaddr*, socklen_t*);

static atomic_int failuresLeft = -1;

int accept(int fd, struct sockaddr* address, socklen_t* length) {
  static AcceptFn next;
  if (!next) next = (AcceptFn)dlsym(RTLD_NEXT, "accept");
  int left = atomic_load(&failuresLeft);
  if (left < 0) {
    const char* text = getenv("KELDA_TEST_ACCEPT_FAILURES");
    int wanted = text ? atoi(text) : 0;
    atomic_compare_exchange_strong(&failuresLeft, &left, wanted);
  }
  for (left = atomic_load(&failuresLeft); left > 0;) {
    if (atomic_compare_exchange_weak(&failuresLeft, &left, left - 1)) {
      errno = EMFILE;
      return -1;
    }
  }
  return next(fd, address, length);
}
