// The process the dump tests dump: two threads, and a marker text on the heap that only a
// dump of the whole memory holds. It prints "<marker address> <second thread's id>" once
// both threads run, and ends when its standard input closes.
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

int main() {
  // Any process of this user may trace it, whatever Yama's setting.
  prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  // Built on the heap one letter at a time, so that no copy of it sits in the program's data
  // or on a stack.
  const char prefix[] = {'k', 'e', 'l', 'd', 'a', '-', 'm', 'a', 'r', 'k', 'e', 'r', '-'};
  char* marker = static_cast<char*>(std::malloc(64));
  size_t n = 0;
  for (char c : prefix) marker[n++] = c;
  for (long pid = long(getpid()), div = 1000000000; div > 0; div /= 10)
    if (pid / div > 0 || div == 1) marker[n++] = char('0' + (pid / div) % 10);
  marker[n] = '\0';

  std::mutex m;
  std::condition_variable cv;
  long tid = 0;
  bool done = false;
  std::thread second([&] {
    std::unique_lock<std::mutex> lock(m);
    tid = long(syscall(SYS_gettid));
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
  });
  {
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return tid != 0; });
  }
  std::printf("%p %ld\n", static_cast<void*>(marker), tid);
  std::fflush(stdout);
  char c;
  while (read(0, &c, 1) > 0) {
  }
  {
    std::lock_guard<std::mutex> lock(m);
    done = true;
  }
  cv.notify_all();
  second.join();
  std::free(marker);
  return 0;
}
