// Prints settings reads and writes per second, the ratio of a settings read to a bare SQLite
// prepared select of the same value in the same registry file, and log lines per second.
// Run through tools/bench.sh (or with KELDA_ROOT pointing at a scratch folder).
#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>

#include "corvex/EnvironVar.h"
#include "corvex/Log.h"
#include "corvex/log/FileLogger.h"
#include "corvex/settings/SettingShapes.h"
#include "platform/fs/Fs.h"

namespace {

double NanosPerOp(int iterations, const std::function<void()>& op) {
  for (int i = 0; i < iterations / 10; ++i) op();  // warm-up
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < iterations; ++i) op();
  const auto end = std::chrono::steady_clock::now();
  return std::chrono::duration<double, std::nano>(end - start).count() / iterations;
}

void Report(const char* what, double ns) {
  std::printf("%-44s %10.0f per second  %8.2f us each\n", what, 1e9 / ns, ns / 1000.0);
}

}  // namespace

int main() {
  if (!std::getenv("KELDA_ROOT")) {
    std::fprintf(stderr, "bench_settings: set KELDA_ROOT to a scratch folder (tools/bench.sh does)\n");
    return 2;
  }
  EnvironVar::CreateSettingRegistryKey();
  corvex::settings::SetNumber(nullptr, L"CheckSound", 1);

  const int n = 20000;
  volatile DWORD sink = 0;
  const double get = NanosPerOp(n, [&] { sink = corvex::settings::GetNumber(nullptr, L"CheckSound", 0); });
  const double set = NanosPerOp(n / 4, [&] { corvex::settings::SetNumber(nullptr, L"CheckSound", 1); });

  // The bare select: one prepared statement on the same file, the same value.
  sqlite3* db = nullptr;
  sqlite3_open_v2(win::fs::RegistryFile().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
  sqlite3_stmt* stmt = nullptr;
  sqlite3_prepare_v2(db,
                     "SELECT v.data FROM vals v JOIN keys k ON v.key = k.id "
                     "WHERE k.hive = 1 AND k.fold = ?1 AND v.fold = ?2",
                     -1, &stmt, nullptr);
  const char* key = "SOFTWARE\\MORVANE\\MORVANE KELDA";
  const double bare = NanosPerOp(n, [&] {
    sqlite3_bind_text(stmt, 1, key, -1, SQLITE_STATIC);
    sqlite3_bind_text(stmt, 2, "CHECKSOUND", -1, SQLITE_STATIC);
    if (sqlite3_step(stmt) == SQLITE_ROW) sink = DWORD(sqlite3_column_bytes(stmt, 0));
    sqlite3_reset(stmt);
  });
  sqlite3_finalize(stmt);
  sqlite3_close(db);

  FileLogger::getInstance();
  const double log = NanosPerOp(n, [&] {
    _Log(1, L"Bench::Log", __LINE__, L"[MorvaneKelda Util] a typical line with a number %d and a name %s", 42,
         L"SDeviceMainLogic");
  });

  Report("EnvironVar get (plain number)", get);
  Report("EnvironVar set (plain number)", set);
  Report("bare SQLite prepared select, same value", bare);
  Report("_Log line to the file", log);
  std::printf("settings read / bare select: %.2f (target: within 2x, and well under 20 us)\n", get / bare);
  return 0;
}
