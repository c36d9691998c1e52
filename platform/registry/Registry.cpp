#include "platform/registry/Registry.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/fs/Fs.h"
#include "platform/text/Convert.h"

namespace win {
namespace {

constexpr LONG ERROR_REGISTRY_IO_FAILED = 1016;
constexpr uint32_t kHandleMagic = 0x4B455931;  // "KEY1"

// --- One connection per thread, with its statements prepared once --------------------------

const char* const kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY, hive INTEGER NOT NULL, parent INTEGER NOT NULL,"
    " fold TEXT NOT NULL, name TEXT NOT NULL,"
    " UNIQUE(hive, fold));"
    "CREATE INDEX IF NOT EXISTS keys_parent ON keys(parent, id);"
    "CREATE TABLE IF NOT EXISTS vals("
    " key INTEGER NOT NULL, fold TEXT NOT NULL, name TEXT NOT NULL, type INTEGER NOT NULL,"
    " data BLOB NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY(key, fold)) WITHOUT ROWID;"
    "CREATE INDEX IF NOT EXISTS vals_seq ON vals(key, seq);"
    "INSERT OR IGNORE INTO keys(hive, parent, fold, name) VALUES (0, 0, '', ''), (1, 0, '', ''), (2, 0, '', "
    "'');";

class Db {
 public:
  ~Db() {
    for (auto& [sql, stmt] : _stmts) sqlite3_finalize(stmt);
    if (_db) sqlite3_close(_db);
  }

  // The user's store: made when missing (readable by its owner only), in WAL mode, since
  // every program of the user reads and writes it all the time.
  bool Open(const std::string& path) {
    if (const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600); fd >= 0)
      ::close(fd);
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      return false;
    sqlite3_busy_timeout(_db, 10000);
    sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    return MakeSchema();
  }

  // The machine's store, which the installer writes as root. A user opens it for reading when
  // its file or folder is not theirs to write; when it is not there at all, it is made only by
  // a process that writes to it (create) and may create it there. It keeps a rollback journal:
  // a reader of a WAL file would need to write beside it.
  bool OpenMachine(const std::string& folder, const std::string& path, bool create) {
    const bool exists = ::access(path.c_str(), F_OK) == 0;
    if (!exists && !(create && fs::MakeDirectories(folder) && ::access(folder.c_str(), W_OK) == 0))
      return false;
    if (!exists) {
      // Every user reads the machine's settings.
      const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
      if (fd >= 0) {
        fchmod(fd, 0644);
        ::close(fd);
      }
    }
    const bool writable =
        ::access(folder.c_str(), W_OK) == 0 && (!exists || ::access(path.c_str(), W_OK) == 0);
    const int mode = writable ? SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE : SQLITE_OPEN_READONLY;
    if (sqlite3_open_v2(path.c_str(), &_db, mode | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK) return false;
    sqlite3_busy_timeout(_db, 10000);
    _readOnly = !writable;
    if (_readOnly) return true;
    if (!exists) Exec("PRAGMA journal_mode=DELETE");
    return MakeSchema();
  }

  bool ReadOnly() const { return _readOnly; }

  bool Exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // Statements are keyed by the address of their (static) text.
  sqlite3_stmt* Stmt(const char* sql) {
    auto it = _stmts.find(sql);
    if (it != _stmts.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK)
      return nullptr;
    _stmts.emplace(sql, stmt);
    return stmt;
  }

  sqlite3* Handle() const { return _db; }

  bool MakeSchema() {
    if (!Exec("BEGIN IMMEDIATE")) return false;
    const bool ok = sqlite3_exec(_db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
  }

  // Ids of keys found by this connection, by "<hive>:<folded path>". An id may have gone
  // stale (its key deleted by another connection): whoever uses one checks it.
  std::unordered_map<std::string, int64_t> keyIds;

  // How a key path as a caller writes it resolves: its stored (mapped, folded) path and its
  // components. Only text is remembered here, so nothing of it can go stale.
  struct Path {
    std::string fold;
    std::string memo;  // its key in keyIds
    std::shared_ptr<const std::vector<std::wstring>> logical;
  };
  std::unordered_map<std::wstring, Path> paths;

 private:
  sqlite3* _db = nullptr;
  bool _readOnly = false;
  std::unordered_map<const char*, sqlite3_stmt*> _stmts;
};

// Runs one prepared statement and resets it when done.
class Query {
 public:
  Query(Db& db, const char* sql) : _stmt(db.Stmt(sql)) {}
  ~Query() {
    if (_stmt) {
      sqlite3_reset(_stmt);
      sqlite3_clear_bindings(_stmt);
    }
  }
  explicit operator bool() const { return _stmt != nullptr; }
  Query& Bind(int i, int64_t v) {
    sqlite3_bind_int64(_stmt, i, v);
    return *this;
  }
  Query& Bind(int i, const std::string& s) {
    sqlite3_bind_text(_stmt, i, s.data(), int(s.size()), SQLITE_TRANSIENT);
    return *this;
  }
  // For text that outlives the statement's step and reset: SQLite takes no copy.
  Query& BindKept(int i, const std::string& s) {
    sqlite3_bind_text(_stmt, i, s.data(), int(s.size()), SQLITE_STATIC);
    return *this;
  }
  Query& BindBlob(int i, const void* p, size_t n) {
    sqlite3_bind_blob(_stmt, i, n ? p : "", int(n), SQLITE_TRANSIENT);
    return *this;
  }
  // SQLITE_ROW, SQLITE_DONE or an error.
  int Step() { return sqlite3_step(_stmt); }
  int64_t Int(int col) { return sqlite3_column_int64(_stmt, col); }
  std::string Text(int col) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(_stmt, col));
    return p ? std::string(p, size_t(sqlite3_column_bytes(_stmt, col))) : std::string();
  }
  const void* Blob(int col) { return sqlite3_column_blob(_stmt, col); }
  sqlite3_stmt* Stmt() const { return _stmt; }
  size_t Bytes(int col) { return size_t(sqlite3_column_bytes(_stmt, col)); }

 private:
  sqlite3_stmt* _stmt;
};

// The two stores: the user's (HKEY_CURRENT_USER and HKEY_CLASSES_ROOT) and the machine's
// (HKEY_LOCAL_MACHINE), each with one connection per thread.
struct ThreadDb {
  std::string root, xdg;
  std::unique_ptr<Db> user;
  std::unique_ptr<Db> machine;  // null until opened; it may not exist
};
thread_local ThreadDb tDb;

bool SameText(const std::string& kept, const char* now) { return kept == (now ? now : ""); }

constexpr int kMachineHive = 2;

// The connection to the store of a hive. The stores follow the platform root; a test that
// moves the root gets new connections on its next call. For a write, a missing machine store
// is made where the process may make it; a machine store that cannot be written answers
// ERROR_ACCESS_DENIED, as the machine's keys do to a user on Windows.
Db* Connection(int hive, bool write, LONG& error) {
  const char* root = std::getenv("KELDA_ROOT");
  // A root that is set decides where the stores are, whatever XDG_CONFIG_HOME says, so the
  // second look through the environment is needed only without one.
  const char* xdg = root && *root ? nullptr : std::getenv("XDG_CONFIG_HOME");
  if (!SameText(tDb.root, root) || !SameText(tDb.xdg, xdg)) {
    tDb.user.reset();
    tDb.machine.reset();
    tDb.root = root ? root : "";
    tDb.xdg = xdg ? xdg : "";
  }
  error = ERROR_REGISTRY_IO_FAILED;
  if (hive != kMachineHive) {
    if (!tDb.user) {
      auto db = std::make_unique<Db>();
      if (!db->Open(fs::RegistryFile())) return nullptr;
      tDb.user = std::move(db);
    }
    return tDb.user.get();
  }
  if (!tDb.machine || (write && tDb.machine->ReadOnly())) {
    auto db = std::make_unique<Db>();
    if (db->OpenMachine(fs::MachineRegistryFolder(), fs::MachineRegistryFile(), write)) {
      tDb.machine = std::move(db);
    } else if (!write) {
      error = ERROR_FILE_NOT_FOUND;  // no machine store: none of its keys exist
      return nullptr;
    }
  }
  if (write && (!tDb.machine || tDb.machine->ReadOnly())) {
    error = ERROR_ACCESS_DENIED;
    return nullptr;
  }
  return tDb.machine.get();
}

class Transaction {
 public:
  explicit Transaction(Db& db) : _db(db), _ok(db.Exec("BEGIN IMMEDIATE")) {}
  ~Transaction() {
    if (_ok && !_done) _db.Exec("ROLLBACK");
  }
  bool Ok() const { return _ok; }
  bool Commit() {
    _done = true;
    return _db.Exec("COMMIT");
  }

 private:
  Db& _db;
  bool _ok;
  bool _done = false;
};

// --- Key look-ups -------------------------------------------------------------------------
//
// A settings read is an open, a query and a close. To keep that one statement, each
// connection remembers the ids of the keys it has found; a handle opened from that memory is
// checked by the operation that uses it (the query reads the key row and the value together),
// and a key that has gone meanwhile is looked up again by its path once.

struct KeyHandle {
  uint32_t magic = kHandleMagic;
  int hive = 0;
  int64_t id = 0;
  std::shared_ptr<const std::vector<std::wstring>> logical;  // path below the hive as named
  std::string fold;                                          // stored path, folded
  REGSAM access = 0;
  bool remembered = false;  // id came from the connection's memory, not checked yet
};

std::mutex gHandleLock;
std::unordered_set<KeyHandle*> gHandles;

int HiveOf(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return 0;
  if (key == HKEY_CURRENT_USER) return 1;
  if (key == HKEY_LOCAL_MACHINE) return 2;
  return -1;
}

// The hive that a key argument names, itself or through an open handle; -1 for neither.
int HiveOfKey(HKEY key) {
  if (const int hive = HiveOf(key); hive >= 0) return hive;
  std::lock_guard<std::mutex> lock(gHandleLock);
  auto* h = reinterpret_cast<KeyHandle*>(key);
  return gHandles.count(h) && h->magic == kHandleMagic ? h->hive : -1;
}

// Where a key argument points: a predefined hive or an open handle.
struct Base {
  int hive = -1;
  std::shared_ptr<const std::vector<std::wstring>> logical;
  std::string fold;
  REGSAM access = KEY_ALL_ACCESS;
  int64_t id = 0;
  KeyHandle* handle = nullptr;  // open handles only
  bool remembered = false;
};

bool ResolveBase(HKEY key, Base& base) {
  int hive = HiveOf(key);
  if (hive >= 0) {
    base.hive = hive;
    return true;
  }
  std::lock_guard<std::mutex> lock(gHandleLock);
  auto* h = reinterpret_cast<KeyHandle*>(key);
  if (!gHandles.count(h) || h->magic != kHandleMagic) return false;
  base.hive = h->hive;
  base.logical = h->logical;
  base.fold = h->fold;
  base.access = h->access;
  base.id = h->id;
  base.handle = h;
  base.remembered = h->remembered;
  return true;
}

std::vector<std::wstring> Split(const wchar_t* subKey) {
  std::vector<std::wstring> parts;
  if (!subKey) return parts;
  std::wstring cur;
  for (const wchar_t* p = subKey; *p; ++p) {
    if (*p == L'\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur.push_back(*p);
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

bool IsEmptyPath(const wchar_t* subKey) {
  if (!subKey) return true;
  for (const wchar_t* p = subKey; *p; ++p)
    if (*p != L'\\') return false;
  return true;
}

// The stored path of a logical one: the 32-bit view of HKLM\SOFTWARE lives under
// SOFTWARE\WOW6432Node.
std::vector<std::wstring> Mapped(int hive, std::vector<std::wstring> parts, REGSAM desired) {
  const bool view64 = (desired & KEY_WOW64_64KEY) != 0;
  if (hive == 2 && !view64 && !parts.empty() && FoldCase(parts[0]) == L"SOFTWARE" &&
      (parts.size() < 2 || FoldCase(parts[1]) != L"WOW6432NODE"))
    parts.insert(parts.begin() + 1, L"WOW6432Node");
  return parts;
}

std::string FoldPath(const std::vector<std::wstring>& parts, size_t count) {
  std::wstring p;
  for (size_t i = 0; i < count; ++i) {
    if (i) p.push_back(L'\\');
    p += FoldCase(parts[i]);
  }
  return WideToUtf8(p);
}

std::string FoldName(const wchar_t* name) {
  return WideToUtf8(FoldCase(name ? std::wstring_view(name) : L""));
}

std::string MemoKey(int hive, const std::string& fold) { return std::to_string(hive) + ':' + fold; }

bool FindKey(Db& db, int hive, const std::string& fold, const std::string& memo, int64_t& id) {
  if (auto it = db.keyIds.find(memo); it != db.keyIds.end()) {
    id = it->second;
    return true;
  }
  static const char* const sql = "SELECT id FROM keys WHERE hive=?1 AND fold=?2";
  Query q(db, sql);
  if (!q) return false;
  q.Bind(1, hive).Bind(2, fold);
  if (q.Step() != SQLITE_ROW) return false;
  id = q.Int(0);
  db.keyIds[memo] = id;
  return true;
}

bool FindKey(Db& db, int hive, const std::string& fold, int64_t& id) {
  return FindKey(db, hive, fold, MemoKey(hive, fold), id);
}

// Looks a key up in the file, bypassing (and refreshing) the connection's memory.
bool FindKeyFresh(Db& db, int hive, const std::string& fold, int64_t& id) {
  const std::string memo = MemoKey(hive, fold);
  db.keyIds.erase(memo);
  return FindKey(db, hive, fold, memo, id);
}

// Whether the key of that id is still the one at that path: a deleted key's id goes to the
// next key created, so the id alone does not name a key.
bool KeyExists(Db& db, int64_t id, int hive, const std::string& fold) {
  static const char* const sql = "SELECT 1 FROM keys WHERE id=?1 AND hive=?2 AND fold=?3";
  Query q(db, sql);
  return q && q.Bind(1, id).Bind(2, hive).Bind(3, fold).Step() == SQLITE_ROW;
}

HKEY NewHandle(int hive, int64_t id, std::shared_ptr<const std::vector<std::wstring>> logical,
               std::string fold, REGSAM access, bool remembered) {
  auto* h = new KeyHandle;
  h->hive = hive;
  h->id = id;
  h->logical = std::move(logical);
  h->fold = std::move(fold);
  h->access = access;
  h->remembered = remembered;
  std::lock_guard<std::mutex> lock(gHandleLock);
  gHandles.insert(h);
  return reinterpret_cast<HKEY>(h);
}

// After a remembered id turned out stale: finds the key by its path again and updates the
// handle. False when the key is gone.
bool Refresh(Db& db, Base& base) {
  int64_t id = 0;
  if (!FindKeyFresh(db, base.hive, base.fold, id)) return false;
  base.id = id;
  base.remembered = false;
  if (base.handle) {
    std::lock_guard<std::mutex> lock(gHandleLock);
    if (gHandles.count(base.handle)) {
      base.handle->id = id;
      base.handle->remembered = false;
    }
  }
  return true;
}

// Makes sure a handle's key still exists before an operation that cannot tell by itself.
LONG Checked(Db& db, Base& base) {
  if (!base.remembered && !base.handle) return ERROR_SUCCESS;
  if (KeyExists(db, base.id, base.hive, base.fold)) return ERROR_SUCCESS;
  return Refresh(db, base) ? ERROR_SUCCESS : ERROR_KEY_DELETED;
}

// The key that an operation on (key, subKey) addresses.
struct Resolved {
  int64_t id = 0;
  std::shared_ptr<const std::vector<std::wstring>> logical;
  std::string fold;
  bool remembered = false;
};

// The stored path of base\subKey in that view, worked out once per connection: a settings
// call names the same few paths again and again.
const Db::Path& Resolve(Db& db, const Base& base, const wchar_t* subKey, REGSAM view) {
  std::wstring text;
  text.reserve(64);
  text.push_back(wchar_t(L'0' + base.hive));
  text.push_back((view & KEY_WOW64_64KEY) ? L'6' : L'3');
  for (const char c : base.fold) text.push_back(wchar_t(static_cast<unsigned char>(c)));
  text.push_back(L'\x01');
  text += subKey;
  if (auto it = db.paths.find(text); it != db.paths.end()) return it->second;
  if (db.paths.size() >= 4096) db.paths.clear();
  auto logical = base.logical ? *base.logical : std::vector<std::wstring>();
  auto sub = Split(subKey);
  logical.insert(logical.end(), sub.begin(), sub.end());
  const auto mapped = Mapped(base.hive, logical, view);
  Db::Path path;
  path.fold = FoldPath(mapped, mapped.size());
  path.memo = MemoKey(base.hive, path.fold);
  path.logical = std::make_shared<const std::vector<std::wstring>>(std::move(logical));
  return db.paths.emplace(std::move(text), std::move(path)).first->second;
}

LONG Target(HKEY key, const wchar_t* subKey, REGSAM desired, Db& db, Base& base, Resolved& out) {
  if (!ResolveBase(key, base)) return ERROR_INVALID_HANDLE;
  if (IsEmptyPath(subKey)) {
    if (base.handle) {
      out.id = base.id;
      out.logical = base.logical;
      out.fold = base.fold;
      out.remembered = base.remembered;
      return ERROR_SUCCESS;
    }
    out.logical = std::make_shared<const std::vector<std::wstring>>();
    if (!FindKey(db, base.hive, std::string(), out.id)) return ERROR_REGISTRY_IO_FAILED;
    base.id = out.id;
    return ERROR_SUCCESS;
  }
  // Without a view flag of its own, a call goes on in the view of the handle it starts from.
  const REGSAM view = (desired & (KEY_WOW64_64KEY | KEY_WOW64_32KEY)) ? desired : base.access;
  const Db::Path& path = Resolve(db, base, subKey, view);
  out.fold = path.fold;
  out.logical = path.logical;
  const bool known = db.keyIds.count(path.memo) != 0;
  if (!FindKey(db, base.hive, out.fold, path.memo, out.id)) return ERROR_FILE_NOT_FOUND;
  out.remembered = known;
  return ERROR_SUCCESS;
}

// Deletes the keys below fold (and that key itself when withSelf) in one hive, with their values.
bool DeleteBelow(Db& db, int hive, const std::string& fold, int64_t selfId, bool withSelf) {
  static const char* const delVals =
      "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE hive=?1 AND fold>=?2 AND fold<?3)";
  static const char* const delKeys = "DELETE FROM keys WHERE hive=?1 AND fold>=?2 AND fold<?3";
  static const char* const delAllVals =
      "DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE hive=?1 AND fold<>'')";
  static const char* const delAllKeys = "DELETE FROM keys WHERE hive=?1 AND fold<>''";
  static const char* const delOwnVals = "DELETE FROM vals WHERE key=?1";
  static const char* const delSelf = "DELETE FROM keys WHERE id=?1";
  db.keyIds.clear();
  if (fold.empty()) {
    Query a(db, delAllVals);
    Query b(db, delAllKeys);
    if (!a || !b || a.Bind(1, hive).Step() != SQLITE_DONE || b.Bind(1, hive).Step() != SQLITE_DONE)
      return false;
  } else {
    // Every descendant's folded path starts with fold + '\'; ']' is the next character.
    const std::string lo = fold + "\\";
    const std::string hi = fold + "]";
    Query a(db, delVals);
    Query b(db, delKeys);
    if (!a || !b) return false;
    if (a.Bind(1, hive).Bind(2, lo).Bind(3, hi).Step() != SQLITE_DONE) return false;
    if (b.Bind(1, hive).Bind(2, lo).Bind(3, hi).Step() != SQLITE_DONE) return false;
  }
  Query c(db, delOwnVals);
  if (!c || c.Bind(1, selfId).Step() != SQLITE_DONE) return false;
  if (withSelf && !fold.empty()) {
    Query d(db, delSelf);
    if (!d || d.Bind(1, selfId).Step() != SQLITE_DONE) return false;
  }
  return true;
}

// The start of every call on an open key itself (no sub-key): its hive's connection, the
// key, the access the call needs (none: 0) and, with `confirm`, that the key still stands; a
// call whose own statement finds out whether the key went passes `confirm` false.
LONG OpenedKey(HKEY key, bool write, REGSAM needed, bool confirm, Db*& db, Base& base) {
  LONG error = ERROR_SUCCESS;
  db = Connection(HiveOfKey(key), write, error);
  if (!db) return error;
  Resolved r;
  if (LONG rc = Target(key, nullptr, 0, *db, base, r); rc != ERROR_SUCCESS) return rc;
  if (needed && !(base.access & needed)) return ERROR_ACCESS_DENIED;
  return confirm ? Checked(*db, base) : ERROR_SUCCESS;
}

LONG CopyName(const std::wstring& name, wchar_t* out, DWORD* chars) {
  if (!out || !chars) return ERROR_INVALID_PARAMETER;
  if (name.size() + 1 > *chars) return ERROR_MORE_DATA;
  name.copy(out, name.size());
  out[name.size()] = 0;
  *chars = DWORD(name.size());
  return ERROR_SUCCESS;
}

LONG CopyData(const void* p, size_t n, BYTE* data, DWORD* size) {
  if (data && !size) return ERROR_INVALID_PARAMETER;
  if (!size) return ERROR_SUCCESS;
  if (!data) {
    *size = DWORD(n);
    return ERROR_SUCCESS;
  }
  if (*size < n) {
    *size = DWORD(n);
    return ERROR_MORE_DATA;
  }
  if (n) std::memcpy(data, p, n);
  *size = DWORD(n);
  return ERROR_SUCCESS;
}

}  // namespace

LONG RegOpenKeyExW(HKEY key, const wchar_t* subKey, DWORD, REGSAM desired, HKEY* result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  Db* db = Connection(HiveOfKey(key), false, error);
  if (!db) return error;
  Base base;
  Resolved r;
  if (LONG rc = Target(key, subKey, desired, *db, base, r); rc != ERROR_SUCCESS) return rc;
  if (base.handle && IsEmptyPath(subKey)) {
    if (LONG rc = Checked(*db, base); rc != ERROR_SUCCESS) return rc;
    r.id = base.id;
    r.remembered = false;
  }
  *result = NewHandle(base.hive, r.id, r.logical, r.fold, desired, r.remembered);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, wchar_t*, DWORD, REGSAM desired, void*,
                     HKEY* result, DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  // A machine store that is not there yet has no key to open; one is made below if it may be.
  Db* db = Connection(HiveOfKey(key), false, error);
  if (!db && error != ERROR_FILE_NOT_FOUND) return error;
  Base base;
  if (!ResolveBase(key, base)) return ERROR_INVALID_HANDLE;
  if (base.handle && !(base.access & KEY_CREATE_SUB_KEY) && !IsEmptyPath(subKey)) return ERROR_ACCESS_DENIED;
  auto logical = base.logical ? *base.logical : std::vector<std::wstring>();
  auto sub = Split(subKey);
  logical.insert(logical.end(), sub.begin(), sub.end());
  const REGSAM view = (desired & (KEY_WOW64_64KEY | KEY_WOW64_32KEY)) ? desired : base.access;
  const auto mapped = Mapped(base.hive, logical, view);

  // A key that exists is opened without a write transaction: a settings write is then the
  // value's one statement. An id the connection remembers is checked first.
  if (db) {
    const std::string fold = FoldPath(mapped, mapped.size());
    const std::string memo = MemoKey(base.hive, fold);
    const bool known = db->keyIds.count(memo) != 0;
    int64_t id = 0;
    if (FindKey(*db, base.hive, fold, memo, id) &&
        (!known || KeyExists(*db, id, base.hive, fold) || FindKeyFresh(*db, base.hive, fold, id))) {
      if (disposition) *disposition = REG_OPENED_EXISTING_KEY;
      *result =
          NewHandle(base.hive, id, std::make_shared<const std::vector<std::wstring>>(std::move(logical)),
                    fold, desired, false);
      return ERROR_SUCCESS;
    }
  }

  // Creating a key writes: on the machine's store only where this process may.
  db = Connection(base.hive, true, error);
  if (!db) return error;
  Transaction tx(*db);
  if (!tx.Ok()) return ERROR_REGISTRY_IO_FAILED;
  int64_t parent = 0;
  if (!FindKey(*db, base.hive, std::string(), parent)) return ERROR_REGISTRY_IO_FAILED;
  bool created = false;
  for (size_t i = 1; i <= mapped.size(); ++i) {
    const std::string fold = FoldPath(mapped, i);
    int64_t id = 0;
    if (FindKeyFresh(*db, base.hive, fold, id)) {
      parent = id;
      continue;
    }
    static const char* const sql = "INSERT INTO keys(hive, parent, fold, name) VALUES (?1, ?2, ?3, ?4)";
    Query q(*db, sql);
    if (!q || q.Bind(1, base.hive).Bind(2, parent).Bind(3, fold).Bind(4, WideToUtf8(mapped[i - 1])).Step() !=
                  SQLITE_DONE) {
      db->keyIds.clear();
      return ERROR_REGISTRY_IO_FAILED;
    }
    parent = sqlite3_last_insert_rowid(db->Handle());
    created = true;
  }
  if (!tx.Commit()) {
    db->keyIds.clear();
    return ERROR_REGISTRY_IO_FAILED;
  }
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result =
      NewHandle(base.hive, parent, std::make_shared<const std::vector<std::wstring>>(std::move(logical)),
                FoldPath(mapped, mapped.size()), desired, false);
  return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key) {
  if (HiveOf(key) >= 0) return ERROR_SUCCESS;
  auto* h = reinterpret_cast<KeyHandle*>(key);
  {
    std::lock_guard<std::mutex> lock(gHandleLock);
    if (!gHandles.erase(h)) return ERROR_INVALID_HANDLE;
  }
  h->magic = 0;
  delete h;
  return ERROR_SUCCESS;
}

LONG RegQueryValueExW(HKEY key, const wchar_t* valueName, DWORD*, DWORD* type, BYTE* data, DWORD* dataSize) {
  Db* db = nullptr;
  Base base;
  if (LONG rc = OpenedKey(key, false, KEY_QUERY_VALUE, false, db, base); rc != ERROR_SUCCESS) return rc;
  // The key row and the value in one statement: no row means the key itself has gone.
  static const char* const sql =
      "SELECT v.type, v.data FROM keys k LEFT JOIN vals v ON v.key = k.id AND v.fold = ?2 "
      "WHERE k.id = ?1 AND k.hive = ?3 AND k.fold = ?4";
  const std::string name = FoldName(valueName);
  for (int attempt = 0;; ++attempt) {
    Query q(*db, sql);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    q.Bind(1, base.id).BindKept(2, name).Bind(3, base.hive).BindKept(4, base.fold);
    const int rc = q.Step();
    if (rc == SQLITE_DONE) {
      if (attempt == 0 && base.handle && Refresh(*db, base)) continue;
      return ERROR_KEY_DELETED;
    }
    if (rc != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
    if (sqlite3_column_type(q.Stmt(), 0) == SQLITE_NULL) return ERROR_FILE_NOT_FOUND;
    if (type) *type = DWORD(q.Int(0));
    return CopyData(q.Blob(1), q.Bytes(1), data, dataSize);
  }
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  Db* db = nullptr;
  Base base;
  if (LONG rc = OpenedKey(key, true, KEY_SET_VALUE, false, db, base); rc != ERROR_SUCCESS) return rc;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  // One statement: insert or replace the data, keeping the first name and position; nothing
  // happens when the key has been deleted meanwhile.
  static const char* const sql =
      "INSERT INTO vals(key, fold, name, type, data, seq) "
      "SELECT ?1, ?2, ?3, ?4, ?5, (SELECT COALESCE(MAX(seq), 0) + 1 FROM vals WHERE key=?1) "
      "WHERE EXISTS (SELECT 1 FROM keys WHERE id=?1 AND hive=?6 AND fold=?7) "
      "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data";
  const std::wstring name = valueName ? valueName : L"";
  for (int attempt = 0;; ++attempt) {
    Query q(*db, sql);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    q.Bind(1, base.id)
        .Bind(2, FoldName(valueName))
        .Bind(3, WideToUtf8(name))
        .Bind(4, type)
        .BindBlob(5, data, dataSize);
    q.Bind(6, base.hive).Bind(7, base.fold);
    if (q.Step() != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
    if (sqlite3_changes(db->Handle()) != 0) return ERROR_SUCCESS;
    if (attempt == 0 && base.handle && Refresh(*db, base)) continue;
    return ERROR_KEY_DELETED;
  }
}

LONG RegDeleteValueW(HKEY key, const wchar_t* valueName) {
  Db* db = nullptr;
  Base base;
  if (LONG rc = OpenedKey(key, true, KEY_SET_VALUE, true, db, base); rc != ERROR_SUCCESS) return rc;
  static const char* const sql = "DELETE FROM vals WHERE key=?1 AND fold=?2";
  Query q(*db, sql);
  if (!q || q.Bind(1, base.id).Bind(2, FoldName(valueName)).Step() != SQLITE_DONE)
    return ERROR_REGISTRY_IO_FAILED;
  return sqlite3_changes(db->Handle()) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyExW(HKEY key, const wchar_t* subKey, REGSAM desired, DWORD) {
  if (IsEmptyPath(subKey)) return ERROR_INVALID_PARAMETER;
  LONG error = ERROR_SUCCESS;
  Db* db = Connection(HiveOfKey(key), true, error);
  if (!db) return error;
  Transaction tx(*db);
  if (!tx.Ok()) return ERROR_REGISTRY_IO_FAILED;
  db->keyIds.clear();  // inside the transaction every look-up comes from the file
  Base base;
  Resolved r;
  if (LONG rc = Target(key, subKey, desired, *db, base, r); rc != ERROR_SUCCESS) return rc;
  static const char* const children = "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1";
  {
    Query q(*db, children);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    if (q.Bind(1, r.id).Step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
  }
  if (!DeleteBelow(*db, base.hive, r.fold, r.id, true)) return ERROR_REGISTRY_IO_FAILED;
  return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey) {
  LONG error = ERROR_SUCCESS;
  Db* db = Connection(HiveOfKey(key), true, error);
  if (!db) return error;
  Transaction tx(*db);
  if (!tx.Ok()) return ERROR_REGISTRY_IO_FAILED;
  db->keyIds.clear();
  Base base;
  Resolved r;
  if (LONG rc = Target(key, subKey, 0, *db, base, r); rc != ERROR_SUCCESS) return rc;
  const bool withSelf = !IsEmptyPath(subKey);
  if (!withSelf) {
    if (base.handle && !(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    if (LONG rc = Checked(*db, base); rc != ERROR_SUCCESS) return rc;
    r.id = base.id;
  }
  if (!DeleteBelow(*db, base.hive, r.fold, r.id, withSelf)) return ERROR_REGISTRY_IO_FAILED;
  return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* valueName, DWORD* valueNameChars, DWORD*, DWORD* type,
                   BYTE* data, DWORD* dataSize) {
  Db* db = nullptr;
  Base base;
  if (LONG rc = OpenedKey(key, false, KEY_QUERY_VALUE, true, db, base); rc != ERROR_SUCCESS) return rc;
  static const char* const sql =
      "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2";
  Query q(*db, sql);
  if (!q) return ERROR_REGISTRY_IO_FAILED;
  const int rc = q.Bind(1, base.id).Bind(2, index).Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
  if (LONG e = CopyName(Utf8ToWide(q.Text(0)), valueName, valueNameChars); e != ERROR_SUCCESS) return e;
  if (type) *type = DWORD(q.Int(1));
  return CopyData(q.Blob(2), q.Bytes(2), data, dataSize);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD*, wchar_t* cls,
                   DWORD* clsChars, FILETIME* lastWrite) {
  Db* db = nullptr;
  Base base;
  if (LONG rc = OpenedKey(key, false, KEY_ENUMERATE_SUB_KEYS, true, db, base); rc != ERROR_SUCCESS) return rc;
  static const char* const sql =
      "SELECT name FROM keys WHERE parent=?1 AND id<>?1 ORDER BY id LIMIT 1 OFFSET ?2";
  Query q(*db, sql);
  if (!q) return ERROR_REGISTRY_IO_FAILED;
  const int rc = q.Bind(1, base.id).Bind(2, index).Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
  if (LONG e = CopyName(Utf8ToWide(q.Text(0)), name, nameChars); e != ERROR_SUCCESS) return e;
  if (cls && clsChars && *clsChars) cls[0] = 0;
  if (clsChars) *clsChars = 0;
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY key, wchar_t* cls, DWORD* clsChars, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                      DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                      DWORD* securityDescriptor, FILETIME* lastWrite) {
  Db* db = nullptr;
  Base base;
  if (LONG rc = OpenedKey(key, false, 0, true, db, base); rc != ERROR_SUCCESS) return rc;
  static const char* const keySql = "SELECT name FROM keys WHERE parent=?1 AND id<>?1";
  static const char* const valSql = "SELECT name, length(data) FROM vals WHERE key=?1";
  DWORD nKeys = 0, maxKey = 0, nVals = 0, maxName = 0, maxData = 0;
  {
    Query q(*db, keySql);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    q.Bind(1, base.id);
    while (q.Step() == SQLITE_ROW) {
      ++nKeys;
      maxKey = std::max<DWORD>(maxKey, DWORD(Utf8ToWide(q.Text(0)).size()));
    }
  }
  {
    Query q(*db, valSql);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    q.Bind(1, base.id);
    while (q.Step() == SQLITE_ROW) {
      ++nVals;
      maxName = std::max<DWORD>(maxName, DWORD(Utf8ToWide(q.Text(0)).size()));
      maxData = std::max<DWORD>(maxData, DWORD(q.Int(1)));
    }
  }
  if (cls && clsChars && *clsChars) cls[0] = 0;
  if (clsChars) *clsChars = 0;
  if (subKeys) *subKeys = nKeys;
  if (maxSubKeyLen) *maxSubKeyLen = maxKey;
  if (maxClassLen) *maxClassLen = 0;
  if (values) *values = nVals;
  if (maxValueNameLen) *maxValueNameLen = maxName;
  if (maxValueLen) *maxValueLen = maxData;
  if (securityDescriptor) *securityDescriptor = 0;
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

}  // namespace win
