// Settings reads and writes and log lines, each beside its reference measured in the same run
// on the same files: a bare SQLite prepared select of the same value, a bare SQLite write
// transaction of the same value, and a write() of the same line's bytes to a file of the same
// folder. Each ratio is printed beside its goal. Run through tools/bench.sh (or with
// KELDA_ROOT pointing at a scratch folder).
#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/log/FileLogger.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace {

double NanosPerOp(int iterations, const std::function<void()>& op) {
  for (int i = 0; i < iterations / 10; ++i) op();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) op();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / iterations;
}

// The better of a few rounds: what the machine's other work takes from a round is no part
// of either figure.
double Best(int rounds, int iterations, const std::function<void()>& op) {
  double best = 0;
  for (int r = 0; r < rounds; ++r) {
    const double ns = NanosPerOp(iterations, op);
    if (r == 0 || ns < best) best = ns;
  }
  return best;
}

void Report(const char* what, double ns) {
  std::printf("%-48s %10.0f per second  %8.2f us each\n", what, 1e9 / ns, ns / 1000.0);
}

void Ratio(const char* what, double ours, double reference, double goal) {
  const double ratio = ours / reference;
  std::printf("%-48s %6.2f  (goal: at most %.1f) %s\n", what, ratio, goal, ratio <= goal ? "met" : "NOT MET");
}

}  // namespace

int main() {
  if (!std::getenv("KELDA_ROOT")) {
    std::fprintf(stderr, "bench_settings: set KELDA_ROOT to a scratch folder (tools/bench.sh does)\n");
    return 2;
  }
  EnvironVar::CreateSettingRegistryKey();
  corvex::settings::SetNumber(nullptr, L"CheckSound", 1);
  const int rounds = 5, n = 20000;
  volatile DWORD sink = 0;
  DWORD flip = 0;

  const double get = Best(rounds, n, [&] { sink = corvex::settings::GetNumber(nullptr, L"CheckSound", 0); });
  const double set =
      Best(rounds, n / 10, [&] { corvex::settings::SetNumber(nullptr, L"CheckSound", ++flip & 1); });

  // The references: prepared statements on a connection of their own to the same file, as
  // a program that used SQLite directly would keep them.
  sqlite3* db = nullptr;
  sqlite3_open_v2(win::fs::RegistryFile().c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
  sqlite3_busy_timeout(db, 10000);
  sqlite3_exec(db, "PRAGMA synchronous=NORMAL", nullptr, nullptr, nullptr);  // as the registry's own
  const char* key = "SOFTWARE\\MORVANE\\MORVANE KELDA";
  sqlite3_stmt* select = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT v.data FROM vals v JOIN keys k ON v.key = k.id "
                     "WHERE k.hive = 1 AND k.fold = ?1 AND v.fold = ?2",
                     -1, &select, nullptr);
  const double bareRead = Best(rounds, n, [&] {
    sqlite3_bind_text(select, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(select, 2, "CHECKSOUND", -1, SQLITE_STATIC);
    if (sqlite3_step(select) == SQLITE_ROW) sink = DWORD(sqlite3_column_bytes(select, 0));
    sqlite3_reset(select);
  });
  sqlite3_stmt* update = nullptr;
  sqlite3_prepare_v2(db,
                     "UPDATE vals SET data = ?3 WHERE fold = ?2 AND key = "
                     "(SELECT id FROM keys WHERE hive = 1 AND fold = ?1)",
                     -1, &update, nullptr);
  const double bareWrite = Best(rounds, n / 10, [&] {
    const DWORD value = ++flip & 1;
    sqlite3_bind_text(update, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(update, 2, "CHECKSOUND", -1, SQLITE_STATIC);
    sqlite3_bind_blob(update, 3, &value, sizeof(value), SQLITE_STATIC);
    sqlite3_step(update);
    sqlite3_reset(update);
  });
  sqlite3_finalize(select);
  sqlite3_finalize(update);
  sqlite3_close(db);

  FileLogger& logger = FileLogger::getInstance();
  const double log = Best(rounds, n, [&] {
    _Log(1, L"Bench::Log", __LINE__, L"[MorvaneKelda Util] a typical line with a number %d and a name %s", 42,
         L"SDeviceMainLogic");
  });
  // The same line's bytes, written with one write() each to a file beside the log.
  std::wstring line;
  {
    wchar_t text[256];
    std::swprintf(
        text, 256,
        L"[MorvaneKelda] 2024-01-01 12:00:00:000 [Bench::Log-(%d)] [MorvaneKelda Util] a typical line "
        L"with a number %d and a name %ls\r\n",
        90, 42, L"SDeviceMainLogic");
    line = text;
  }
  const std::string bytes = win::WideToUtf8(line);
  const std::string plain = logger.currentPath() + ".plain";
  const int fd = ::open(plain.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  const double bareLog = Best(rounds, n, [&] {
    if (::write(fd, bytes.data(), bytes.size()) < 0) std::abort();
  });
  ::close(fd);
  ::unlink(plain.c_str());

  Report("EnvironVar get (plain number)", get);
  Report("bare SQLite prepared select, same value", bareRead);
  Report("EnvironVar set (plain number)", set);
  Report("bare SQLite write transaction, same value", bareWrite);
  Report("_Log line to the file", log);
  Report("write() of the same line's bytes", bareLog);
  Ratio("settings read / bare select:", get, bareRead, 1.5);
  Ratio("settings write / bare write transaction:", set, bareWrite, 2.0);
  Ratio("log line / write() of its bytes:", log, bareLog, 2.0);
  return 0;
}
