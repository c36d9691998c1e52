// Plays the second process for the named-mutex test: opens the mutex, reports on fd <ready>
// whether the name existed and the lock was busy, waits for a byte on fd <go>, then takes
// the lock. Exit code 0 when it got the lock.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/sync/Sync.h"

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  const int ready = std::atoi(argv[2]);
  const int go = std::atoi(argv[3]);
  std::wstring name(argv[1], argv[1] + strlen(argv[1]));
  HANDLE m = win::CreateMutexW(nullptr, FALSE, name.c_str());
  const bool existed = win::GetLastError() == DWORD(win::ERROR_ALREADY_EXISTS);
  const bool busy = win::WaitForSingleObject(m, 50) == win::WAIT_TIMEOUT;
  char b = char(existed && busy ? 'y' : 'n');
  if (write(ready, &b, 1) != 1) return 2;
  if (read(go, &b, 1) != 1) return 2;
  const bool got = win::WaitForSingleObject(m, 5000) == win::WAIT_OBJECT_0;
  if (got) win::ReleaseMutex(m);
  win::CloseHandle(m);
  return got ? 0 : 3;
}
