#include "platform/registry/Registry.h"

#include <sqlite3.h>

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
    "INSERT OR IGNORE INTO keys(hive, parent, fold, name) VALUES (0, 0, '', ''), (1, 0, '', ''), (2, 0, '', '');";

class Db {
 public:
  ~Db() {
    for (auto& [sql, stmt] : _stmts) sqlite3_finalize(stmt);
    if (_db) sqlite3_close(_db);
  }

  bool Open(const std::string& path) {
    if (sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
      return false;
    sqlite3_busy_timeout(_db, 10000);
    sqlite3_exec(_db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;", nullptr, nullptr, nullptr);
    if (!Exec("BEGIN IMMEDIATE")) return false;
    const bool ok = sqlite3_exec(_db, kSchema, nullptr, nullptr, nullptr) == SQLITE_OK;
    return Exec(ok ? "COMMIT" : "ROLLBACK") && ok;
  }

  bool Exec(const char* sql) { return sqlite3_exec(_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }

  // Statements are keyed by the address of their (static) text.
  sqlite3_stmt* Stmt(const char* sql) {
    auto it = _stmts.find(sql);
    if (it != _stmts.end()) return it->second;
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &stmt, nullptr) != SQLITE_OK) return nullptr;
    _stmts.emplace(sql, stmt);
    return stmt;
  }

  sqlite3* Handle() const { return _db; }

 private:
  sqlite3* _db = nullptr;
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
  size_t Bytes(int col) { return size_t(sqlite3_column_bytes(_stmt, col)); }

 private:
  sqlite3_stmt* _stmt;
};

struct ThreadDb {
  std::string rootKey;
  std::unique_ptr<Db> db;
};
thread_local ThreadDb tDb;

// The registry file follows the platform root; a test that moves the root gets a new
// connection on its next call.
Db* Connection() {
  const char* root = std::getenv("KELDA_ROOT");
  const char* xdg = std::getenv("XDG_CONFIG_HOME");
  std::string rootKey = std::string(root ? root : "") + '\n' + (xdg ? xdg : "");
  if (tDb.db && tDb.rootKey == rootKey) return tDb.db.get();
  tDb.db.reset();
  auto db = std::make_unique<Db>();
  if (!db->Open(fs::RegistryFile())) return nullptr;
  tDb.db = std::move(db);
  tDb.rootKey = rootKey;
  return tDb.db.get();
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

// --- Handles --------------------------------------------------------------------------------

struct KeyHandle {
  uint32_t magic = kHandleMagic;
  int hive = 0;
  int64_t id = 0;
  std::vector<std::wstring> logical;  // path below the hive as the caller named it
  REGSAM access = 0;
};

std::mutex gHandleLock;
std::unordered_set<KeyHandle*> gHandles;

int HiveOf(HKEY key) {
  if (key == HKEY_CLASSES_ROOT) return 0;
  if (key == HKEY_CURRENT_USER) return 1;
  if (key == HKEY_LOCAL_MACHINE) return 2;
  return -1;
}

// Where a key argument points: a predefined hive or an open handle.
struct Base {
  int hive = -1;
  std::vector<std::wstring> logical;
  REGSAM access = KEY_ALL_ACCESS;
  int64_t id = 0;  // open handles only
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
  base.access = h->access;
  base.id = h->id;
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

std::string FoldName(const wchar_t* name) { return WideToUtf8(FoldCase(name ? std::wstring_view(name) : L"")); }

bool FindKey(Db& db, int hive, const std::string& fold, int64_t& id) {
  static const char* const sql = "SELECT id FROM keys WHERE hive=?1 AND fold=?2";
  Query q(db, sql);
  if (!q) return false;
  q.Bind(1, hive).Bind(2, fold);
  if (q.Step() != SQLITE_ROW) return false;
  id = q.Int(0);
  return true;
}

HKEY NewHandle(int hive, int64_t id, std::vector<std::wstring> logical, REGSAM access) {
  auto* h = new KeyHandle;
  h->hive = hive;
  h->id = id;
  h->logical = std::move(logical);
  h->access = access;
  std::lock_guard<std::mutex> lock(gHandleLock);
  gHandles.insert(h);
  return reinterpret_cast<HKEY>(h);
}

bool KeyExists(Db& db, int64_t id) {
  static const char* const sql = "SELECT 1 FROM keys WHERE id=?1";
  Query q(db, sql);
  return q && q.Bind(1, id).Step() == SQLITE_ROW;
}

// The key that an operation on (key, subKey) addresses.
LONG Target(HKEY key, const wchar_t* subKey, REGSAM desired, Db& db, Base& base, int64_t& id,
            std::vector<std::wstring>* logicalOut = nullptr) {
  if (!ResolveBase(key, base)) return ERROR_INVALID_HANDLE;
  auto sub = Split(subKey);
  if (sub.empty() && base.id) {
    id = base.id;
    if (logicalOut) *logicalOut = base.logical;
    return ERROR_SUCCESS;
  }
  std::vector<std::wstring> logical = base.logical;
  logical.insert(logical.end(), sub.begin(), sub.end());
  // Without a view flag of its own, a call goes on in the view of the handle it starts from.
  const REGSAM view = (desired & (KEY_WOW64_64KEY | KEY_WOW64_32KEY)) ? desired : base.access;
  auto mapped = Mapped(base.hive, logical, view);
  if (!FindKey(db, base.hive, FoldPath(mapped, mapped.size()), id)) return ERROR_FILE_NOT_FOUND;
  if (logicalOut) *logicalOut = std::move(logical);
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
  if (fold.empty()) {
    Query a(db, delAllVals);
    Query b(db, delAllKeys);
    if (!a || !b || a.Bind(1, hive).Step() != SQLITE_DONE || b.Bind(1, hive).Step() != SQLITE_DONE) return false;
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
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  std::vector<std::wstring> logical;
  if (LONG rc = Target(key, subKey, desired, *db, base, id, &logical); rc != ERROR_SUCCESS) return rc;
  if (base.id && id == base.id && !KeyExists(*db, id)) return ERROR_KEY_DELETED;
  *result = NewHandle(base.hive, id, std::move(logical), desired);
  return ERROR_SUCCESS;
}

LONG RegCreateKeyExW(HKEY key, const wchar_t* subKey, DWORD, wchar_t*, DWORD, REGSAM desired, void*, HKEY* result,
                     DWORD* disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  if (!ResolveBase(key, base)) return ERROR_INVALID_HANDLE;
  if (base.id && !(base.access & KEY_CREATE_SUB_KEY) && !Split(subKey).empty()) return ERROR_ACCESS_DENIED;
  std::vector<std::wstring> logical = base.logical;
  auto sub = Split(subKey);
  logical.insert(logical.end(), sub.begin(), sub.end());
  auto mapped = Mapped(base.hive, logical, desired);

  Transaction tx(*db);
  if (!tx.Ok()) return ERROR_REGISTRY_IO_FAILED;
  int64_t parent = 0;
  if (!FindKey(*db, base.hive, std::string(), parent)) return ERROR_REGISTRY_IO_FAILED;
  bool created = false;
  for (size_t i = 1; i <= mapped.size(); ++i) {
    const std::string fold = FoldPath(mapped, i);
    int64_t id = 0;
    if (FindKey(*db, base.hive, fold, id)) {
      parent = id;
      continue;
    }
    static const char* const sql = "INSERT INTO keys(hive, parent, fold, name) VALUES (?1, ?2, ?3, ?4)";
    Query q(*db, sql);
    if (!q || q.Bind(1, base.hive).Bind(2, parent).Bind(3, fold).Bind(4, WideToUtf8(mapped[i - 1])).Step() !=
                  SQLITE_DONE)
      return ERROR_REGISTRY_IO_FAILED;
    parent = sqlite3_last_insert_rowid(db->Handle());
    created = true;
  }
  if (!tx.Commit()) return ERROR_REGISTRY_IO_FAILED;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(base.hive, parent, std::move(logical), desired);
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
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  if (LONG rc = Target(key, nullptr, 0, *db, base, id); rc != ERROR_SUCCESS) return rc;
  if (!(base.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  static const char* const sql = "SELECT type, data FROM vals WHERE key=?1 AND fold=?2";
  Query q(*db, sql);
  if (!q) return ERROR_REGISTRY_IO_FAILED;
  q.Bind(1, id).Bind(2, FoldName(valueName));
  const int rc = q.Step();
  if (rc == SQLITE_DONE) return ERROR_FILE_NOT_FOUND;
  if (rc != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
  if (type) *type = DWORD(q.Int(0));
  return CopyData(q.Blob(1), q.Bytes(1), data, dataSize);
}

LONG RegSetValueExW(HKEY key, const wchar_t* valueName, DWORD, DWORD type, const BYTE* data, DWORD dataSize) {
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  if (LONG rc = Target(key, nullptr, 0, *db, base, id); rc != ERROR_SUCCESS) return rc;
  if (!(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  if (!data && dataSize) return ERROR_INVALID_PARAMETER;
  // One statement: insert or replace the data, keeping the first name and position; nothing
  // happens when the key has been deleted meanwhile.
  static const char* const sql =
      "INSERT INTO vals(key, fold, name, type, data, seq) "
      "SELECT ?1, ?2, ?3, ?4, ?5, (SELECT COALESCE(MAX(seq), 0) + 1 FROM vals WHERE key=?1) "
      "WHERE EXISTS (SELECT 1 FROM keys WHERE id=?1) "
      "ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data";
  const std::wstring name = valueName ? valueName : L"";
  Query q(*db, sql);
  if (!q) return ERROR_REGISTRY_IO_FAILED;
  q.Bind(1, id).Bind(2, FoldName(valueName)).Bind(3, WideToUtf8(name)).Bind(4, type).BindBlob(5, data, dataSize);
  if (q.Step() != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
  if (sqlite3_changes(db->Handle()) == 0) return ERROR_KEY_DELETED;
  return ERROR_SUCCESS;
}

LONG RegDeleteValueW(HKEY key, const wchar_t* valueName) {
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  if (LONG rc = Target(key, nullptr, 0, *db, base, id); rc != ERROR_SUCCESS) return rc;
  if (!(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  static const char* const sql = "DELETE FROM vals WHERE key=?1 AND fold=?2";
  Query q(*db, sql);
  if (!q || q.Bind(1, id).Bind(2, FoldName(valueName)).Step() != SQLITE_DONE) return ERROR_REGISTRY_IO_FAILED;
  return sqlite3_changes(db->Handle()) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

LONG RegDeleteKeyExW(HKEY key, const wchar_t* subKey, REGSAM desired, DWORD) {
  if (!subKey) return ERROR_INVALID_PARAMETER;
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  std::vector<std::wstring> logical;
  if (LONG rc = Target(key, subKey, desired, *db, base, id, &logical); rc != ERROR_SUCCESS) return rc;
  Transaction tx(*db);
  if (!tx.Ok()) return ERROR_REGISTRY_IO_FAILED;
  static const char* const children = "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1";
  {
    Query q(*db, children);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    if (q.Bind(1, id).Step() == SQLITE_ROW) return ERROR_ACCESS_DENIED;
  }
  auto mapped = Mapped(base.hive, logical, desired);
  if (mapped.empty()) return ERROR_ACCESS_DENIED;
  if (!DeleteBelow(*db, base.hive, FoldPath(mapped, mapped.size()), id, true)) return ERROR_REGISTRY_IO_FAILED;
  return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegDeleteKeyW(HKEY key, const wchar_t* subKey) { return RegDeleteKeyExW(key, subKey, 0, 0); }

LONG RegDeleteTreeW(HKEY key, const wchar_t* subKey) {
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  std::vector<std::wstring> logical;
  const bool withSelf = !Split(subKey).empty();
  if (LONG rc = Target(key, subKey, 0, *db, base, id, &logical); rc != ERROR_SUCCESS) return rc;
  if (!withSelf && base.id && !(base.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  Transaction tx(*db);
  if (!tx.Ok()) return ERROR_REGISTRY_IO_FAILED;
  auto mapped = Mapped(base.hive, logical, base.access);
  if (!DeleteBelow(*db, base.hive, FoldPath(mapped, mapped.size()), id, withSelf)) return ERROR_REGISTRY_IO_FAILED;
  return tx.Commit() ? ERROR_SUCCESS : ERROR_REGISTRY_IO_FAILED;
}

LONG RegEnumValueW(HKEY key, DWORD index, wchar_t* valueName, DWORD* valueNameChars, DWORD*, DWORD* type, BYTE* data,
                   DWORD* dataSize) {
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  if (LONG rc = Target(key, nullptr, 0, *db, base, id); rc != ERROR_SUCCESS) return rc;
  if (!(base.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  static const char* const sql = "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY seq LIMIT 1 OFFSET ?2";
  Query q(*db, sql);
  if (!q) return ERROR_REGISTRY_IO_FAILED;
  const int rc = q.Bind(1, id).Bind(2, index).Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
  if (LONG r = CopyName(Utf8ToWide(q.Text(0)), valueName, valueNameChars); r != ERROR_SUCCESS) return r;
  if (type) *type = DWORD(q.Int(1));
  return CopyData(q.Blob(2), q.Bytes(2), data, dataSize);
}

LONG RegEnumKeyExW(HKEY key, DWORD index, wchar_t* name, DWORD* nameChars, DWORD*, wchar_t* cls, DWORD* clsChars,
                   FILETIME* lastWrite) {
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  if (LONG rc = Target(key, nullptr, 0, *db, base, id); rc != ERROR_SUCCESS) return rc;
  if (!(base.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  static const char* const sql = "SELECT name FROM keys WHERE parent=?1 AND id<>?1 ORDER BY id LIMIT 1 OFFSET ?2";
  Query q(*db, sql);
  if (!q) return ERROR_REGISTRY_IO_FAILED;
  const int rc = q.Bind(1, id).Bind(2, index).Step();
  if (rc == SQLITE_DONE) return ERROR_NO_MORE_ITEMS;
  if (rc != SQLITE_ROW) return ERROR_REGISTRY_IO_FAILED;
  std::wstring n = Utf8ToWide(q.Text(0));
  if (LONG r = CopyName(n, name, nameChars); r != ERROR_SUCCESS) return r;
  if (cls && clsChars && *clsChars) cls[0] = 0;
  if (clsChars) *clsChars = 0;
  if (lastWrite) *lastWrite = FILETIME{0, 0};
  return ERROR_SUCCESS;
}

LONG RegQueryInfoKeyW(HKEY key, wchar_t* cls, DWORD* clsChars, DWORD*, DWORD* subKeys, DWORD* maxSubKeyLen,
                      DWORD* maxClassLen, DWORD* values, DWORD* maxValueNameLen, DWORD* maxValueLen,
                      DWORD* securityDescriptor, FILETIME* lastWrite) {
  Db* db = Connection();
  if (!db) return ERROR_REGISTRY_IO_FAILED;
  Base base;
  int64_t id = 0;
  if (LONG rc = Target(key, nullptr, 0, *db, base, id); rc != ERROR_SUCCESS) return rc;
  static const char* const keySql = "SELECT name FROM keys WHERE parent=?1 AND id<>?1";
  static const char* const valSql = "SELECT name, length(data) FROM vals WHERE key=?1";
  DWORD nKeys = 0, maxKey = 0, nVals = 0, maxName = 0, maxData = 0;
  {
    Query q(*db, keySql);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    q.Bind(1, id);
    while (q.Step() == SQLITE_ROW) {
      ++nKeys;
      maxKey = std::max<DWORD>(maxKey, DWORD(Utf8ToWide(q.Text(0)).size()));
    }
  }
  {
    Query q(*db, valSql);
    if (!q) return ERROR_REGISTRY_IO_FAILED;
    q.Bind(1, id);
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
