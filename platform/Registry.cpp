/*
 * Keeps registry keys and typed values in a SQLite database. Each thread has one Database
 * connection that caches compiled statements. A Statement borrows one of those for the length of a
 * query and gives it back when it is destroyed. WriteTransaction wraps writes in BEGIN IMMEDIATE
 * unless the thread already has a transaction open. Keys form a tree in the keys table: each row
 * names its parent id within a hive, with 0 standing for the hive itself, and values sit in vals
 * under their key's id. Every call looks up the database path first, so changing it between calls
 * moves the thread to a new connection.
 */
#include "platform/Registry.h"

#include "platform/UserFolders.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <sqlite3.h>
#include <strings.h>
#include <thread>
#include <unordered_map>
#include <vector>

namespace {

class Statement;

// Passed to sqlite3_wal_autocheckpoint: a commit that leaves the write-ahead log longer than this
// many pages copies it back into the database.
constexpr int WalPagesBeforeCheckpoint = 100;

// One connection per thread and database path; SQLite connections must not be shared between
// threads without care, and opening one per TRegistry would cost a file open per settings read.
class Database {
public:
    // Makes the file's folder, opens the file, sets the waits and the log mode, and creates both
    // tables. Any failure closes the handle and raises RegistryError, so a Database that finishes
    // construction holds an open connection.
    explicit Database(const std::string& path) : m_path(path)
    {
        std::error_code ec;
        // Errors are ignored here: a folder that cannot be made shows up as the open failing just
        // below.
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ec);
        // The registry is a few pages: no page cache is set aside at once for each connection. Only
        // possible before SQLite's first use in the process; later it stays as it is.
        static const int noBulkCache = sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
        (void)noBulkCache;
        // NOMUTEX drops SQLite's own locking of the connection; the connection is only reached
        // through its thread's t_db.
        if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                            nullptr) != SQLITE_OK) {
            // sqlite3_open_v2 can leave m_db null when it could not allocate the handle, so the
            // message falls back to text of its own.
            const std::string message = m_db ? sqlite3_errmsg(m_db) : "out of memory";
            sqlite3_close(m_db);
            m_db = nullptr;
            throw RegistryError("cannot open the registry " + path + ": " + message);
        }
        // A statement blocked by another process's lock keeps retrying for up to 15 seconds before
        // SQLITE_BUSY comes back.
        sqlite3_busy_timeout(m_db, 15000);
        // Every command line run opens, reads, writes a value or two and closes. A checkpoint at each
        // close, and the log made anew by the next writer, cost four waits for the disk per run; the
        // log is instead copied back by the writer that grows it past a small size (the next opener
        // reads it, so it stays small).
        sqlite3_db_config(m_db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
        sqlite3_wal_autocheckpoint(m_db, WalPagesBeforeCheckpoint);
        // Processes opening a new database at once can meet in its set-up (the switch to WAL, the
        // tables), where SQLite answers "locked" at once instead of waiting: the set-up is tried again.
        for (int attempt = 1;; ++attempt) {
            try {
                // The journal mode is stored in the file, so later opens find WAL already set.
                Exec("PRAGMA journal_mode=WAL");
                Exec("PRAGMA synchronous=NORMAL");
                // NOCASE folds ASCII letters, so UNIQUE(hive, parent, name) lets a parent hold
                // "Foo" or "foo" but not both, and the first spelling is the one kept.
                Exec("CREATE TABLE IF NOT EXISTS keys("
                     " id INTEGER PRIMARY KEY, hive INTEGER NOT NULL, parent INTEGER NOT NULL,"
                     " name TEXT NOT NULL COLLATE NOCASE, UNIQUE(hive, parent, name))");
                // WITHOUT ROWID keys the rows by (key, name), so one key's values lie together and
                // a lookup by both needs no second index. data holds each value's bytes whatever
                // its type.
                Exec("CREATE TABLE IF NOT EXISTS vals("
                     " key INTEGER NOT NULL, name TEXT NOT NULL COLLATE NOCASE, type INTEGER NOT NULL, data BLOB,"
                     " PRIMARY KEY(key, name)) WITHOUT ROWID");
                break;
            } catch (const RegistryError&) {
                // Only SQLITE_BUSY is retried; the low byte strips extended codes such as
                // SQLITE_BUSY_SNAPSHOT. 300 tries 10 ms apart give up after about three seconds of
                // sleeping, and any other error is raised at once.
                if (attempt >= 300 || (sqlite3_errcode(m_db) & 0xFF) != SQLITE_BUSY) {
                    // A destructor does not run for a constructor that throws, so the connection
                    // is closed here.
                    sqlite3_close_v2(m_db);
                    m_db = nullptr;
                    throw;
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            }
        }
    }
    // Finalizes the cached statements first; sqlite3_close_v2 defers the close while any other
    // statement of the connection is still unfinalized.
    ~Database()
    {
        for (auto& [sql, statements] : m_prepared)
            for (sqlite3_stmt* statement : statements)
                sqlite3_finalize(statement);
        sqlite3_close_v2(m_db);
    }

    const std::string& Path() const { return m_path; }
    sqlite3* Handle() const { return m_db; }

    // A compiled statement for sql, kept from an earlier use when one is free: reading the settings
    // runs the same few statements dozens of times. Give it back with Return.
    sqlite3_stmt* Take(const char* sql)
    {
        // Each text keeps a stack of free handles, so two Statements with the same text that are
        // live at once each get their own.
        if (auto found = m_prepared.find(sql); found != m_prepared.end() && !found->second.empty()) {
            sqlite3_stmt* statement = found->second.back();
            found->second.pop_back();
            return statement;
        }
        sqlite3_stmt* statement = nullptr;
        // PERSISTENT tells SQLite the statement will be kept and reused many times.
        // sqlite3_finalize accepts the null handle a failed prepare leaves.
        if (sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            throw RegistryError(std::string("registry: ") + sqlite3_errmsg(m_db));
        }
        return statement;
    }
    // Reset, so that it holds no lock, and kept for the next use.
    void Return(const char* sql, sqlite3_stmt* statement)
    {
        // Resetting ends the statement's run, which releases the read lock it held in autocommit
        // mode. Clearing the bindings keeps one caller's values out of the next use.
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
        try {
            m_prepared[sql].push_back(statement);
        } catch (...) {
            sqlite3_finalize(statement);
        }
    }

    // Runs SQL with no parameters and no rows wanted, turning any failure into RegistryError with
    // SQLite's message.
    void Exec(const char* sql)
    {
        char* error = nullptr;
        if (sqlite3_exec(m_db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
            const std::string message = error ? error : "unknown error";
            sqlite3_free(error);
            throw RegistryError(std::string("registry: ") + message);
        }
    }

private:
    std::string m_path;
    sqlite3* m_db = nullptr;
    std::unordered_map<std::string, std::vector<sqlite3_stmt*>> m_prepared; // free statements by their text
};

// The connection of this thread. A plain pointer stays usable after the thread's objects are
// destroyed, which at process exit comes before static destructors (a library saving its settings
// when unloaded): such late calls open a connection of their own.
thread_local Database* t_db = nullptr;
// Unlike the plain pointer, a thread_local object with a destructor is destroyed when its thread
// ends. It closes that thread's connection and clears the pointer, so a later call opens a fresh
// one.
struct DbCloser {
    ~DbCloser()
    {
        delete t_db;
        t_db = nullptr;
    }
};
thread_local DbCloser t_dbCloser;

// Returns the thread's connection, replacing it whenever DatabasePath names a different file from
// the one it has open. The new connection is built before the old one is deleted, so a failed open
// leaves the previous connection in place.
Database& Db()
{
    const std::string path = TRegistry::DatabasePath();
    if (!t_db || t_db->Path() != path) {
        auto fresh = std::make_unique<Database>(path);
        delete t_db;
        t_db = fresh.release();
        (void)&t_dbCloser; // constructs the closer of this thread
    }
    return *t_db;
}

// Borrows a compiled statement from db for one query and hands it back, reset, when it goes out of
// scope. The sql text is kept by pointer as the key it is returned under.
class Statement {
public:
    Statement(Database& db, const char* sql) : m_owner(db), m_sql(sql), m_db(db.Handle()), m_stmt(db.Take(sql)) {}
    ~Statement() { m_owner.Return(m_sql, m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameter indexes start at 1, as in SQLite; each Bind returns the Statement so that calls
    // chain.
    Statement& Bind(int i, std::int64_t v)
    {
        sqlite3_bind_int64(m_stmt, i, v);
        return *this;
    }
    Statement& Bind(int i, const std::string& v)
    {
        // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string need not outlive the call.
        sqlite3_bind_text(m_stmt, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Statement& BindBlob(int i, const void* data, std::size_t size)
    {
        // sqlite3_bind_blob with a null pointer binds NULL, so a zero-length value is bound from a
        // non-null pointer and is stored as an empty blob, not NULL.
        sqlite3_bind_blob(m_stmt, i, size ? data : "", static_cast<int>(size), SQLITE_TRANSIENT);
        return *this;
    }
    // True while a row is available.
    bool Step()
    {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        // Any other code, such as SQLITE_BUSY after the busy timeout or a constraint failure,
        // becomes a RegistryError.
        throw RegistryError(std::string("registry: ") + sqlite3_errmsg(m_db));
    }
    std::int64_t Int(int col) { return sqlite3_column_int64(m_stmt, col); }
    // Copies by byte count rather than up to a zero byte; a NULL column reads as an empty string.
    std::string Text(int col)
    {
        const auto* p = sqlite3_column_text(m_stmt, col);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(m_stmt, col)) : std::string();
    }
    // sqlite3_column_blob returns null both for NULL and for an empty blob, and either reads as an
    // empty vector.
    std::vector<std::uint8_t> Blob(int col)
    {
        const auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(m_stmt, col));
        return p ? std::vector<std::uint8_t>(p, p + sqlite3_column_bytes(m_stmt, col)) : std::vector<std::uint8_t>();
    }

private:
    Database& m_owner;
    const char* m_sql;
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// Writes take the database lock at once so that concurrent writers queue instead of deadlocking.
// Inside a transaction the caller already holds (TRegistryTransaction) it adds nothing of its own.
class WriteTransaction {
public:
    // sqlite3_get_autocommit is zero while any transaction is open on the connection, whether
    // TRegistryTransaction's or TRegistryReading's. In that case m_done starts true, and neither
    // Commit nor the destructor touches the outer transaction.
    explicit WriteTransaction(Database& db) : m_db(db), m_done(!sqlite3_get_autocommit(db.Handle()))
    {
        if (!m_done)
            m_db.Exec("BEGIN IMMEDIATE");
    }
    ~WriteTransaction()
    {
        // Reached without Commit, for example when a step raised: the IMMEDIATE transaction begun
        // here is rolled back. Errors are ignored because a destructor must not throw.
        if (!m_done)
            sqlite3_exec(m_db.Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    }
    void Commit()
    {
        if (!m_done)
            m_db.Exec("COMMIT");
        // If COMMIT raises, this line is never reached and the destructor rolls back.
        m_done = true;
    }

private:
    Database& m_db;
    bool m_done = false;
};

// Splits on backslashes and drops empty pieces, so "\Software\\App\" and "Software\App" both give
// {"Software", "App"}. "" or "\" gives no parts, meaning the hive itself.
std::vector<std::string> SplitKeyPath(const std::string& key)
{
    std::vector<std::string> parts;
    std::string part;
    for (char c : key) {
        if (c == '\\') {
            if (!part.empty())
                parts.push_back(std::move(part));
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(std::move(part));
    return parts;
}

// Rebuilds the canonical form: {"Software", "App"} becomes "Software\App", with no leading or
// trailing backslash.
std::string JoinKeyPath(const std::vector<std::string>& parts)
{
    std::string path;
    for (const auto& p : parts)
        path += (path.empty() ? "" : "\\") + p;
    return path;
}

// The name match uses the column's NOCASE collation, so "app" finds a key stored as "App".
std::optional<std::int64_t> LookupChild(Database& db, Hive hive, std::int64_t parent, const std::string& name)
{
    Statement q(db, "SELECT id FROM keys WHERE hive=? AND parent=? AND name=?");
    q.Bind(1, static_cast<std::int64_t>(hive)).Bind(2, parent).Bind(3, name);
    if (q.Step())
        return q.Int(0);
    return std::nullopt;
}

// Resolves parts one level at a time from the hive's root (parent 0) and returns the last id; with
// no parts it returns 0. With create set, missing levels are inserted on the way: {"A", "B"} on an
// empty hive adds A under 0, then B under A's id.
std::optional<std::int64_t> WalkPath(Database& db, Hive hive, const std::vector<std::string>& parts, bool create)
{
    std::int64_t id = 0; // 0 is the hive itself
    for (const auto& part : parts) {
        auto child = LookupChild(db, hive, id, part);
        if (!child) {
            if (!create)
                return std::nullopt;
            // OR IGNORE turns a clash on UNIQUE(hive, parent, name) into no change. The id is then
            // read back by the following lookup rather than taken from the insert.
            Statement ins(db, "INSERT OR IGNORE INTO keys(hive, parent, name) VALUES(?,?,?)");
            ins.Bind(1, static_cast<std::int64_t>(hive)).Bind(2, id).Bind(3, part);
            ins.Step();
            child = LookupChild(db, hive, id, part);
            if (!child)
                throw RegistryError("registry: cannot create key " + part);
        }
        id = *child;
    }
    return id;
}

std::string TypeMismatch(const std::string& name)
{
    return "Invalid data type for '" + name + "'";
}

} // namespace

// The final return serves only values outside the three enumerators.
const char* HiveName(Hive hive)
{
    switch (hive) {
    case Hive::CurrentUser:
        return "HKEY_CURRENT_USER";
    case Hive::LocalMachine:
        return "HKEY_LOCAL_MACHINE";
    case Hive::ClassesRoot:
        return "HKEY_CLASSES_ROOT";
    }
    return "";
}

// Accepts the full names and the short forms in any case, so "hkcu" and "HKEY_Current_User" both
// give CurrentUser.
std::optional<Hive> HiveFromName(const std::string& name)
{
    for (Hive h : {Hive::CurrentUser, Hive::LocalMachine, Hive::ClassesRoot}) {
        if (strcasecmp(name.c_str(), HiveName(h)) == 0)
            return h;
    }
    if (strcasecmp(name.c_str(), "HKCU") == 0)
        return Hive::CurrentUser;
    if (strcasecmp(name.c_str(), "HKLM") == 0)
        return Hive::LocalMachine;
    if (strcasecmp(name.c_str(), "HKCR") == 0)
        return Hive::ClassesRoot;
    return std::nullopt;
}

// A value outside the five listed types, such as a type code read back from the file, is named
// REG_NONE.
const char* RegDataTypeName(RegDataType type)
{
    switch (type) {
    case RegDataType::String:
        return "REG_SZ";
    case RegDataType::ExpandString:
        return "REG_EXPAND_SZ";
    case RegDataType::Binary:
        return "REG_BINARY";
    case RegDataType::DWord:
        return "REG_DWORD";
    case RegDataType::MultiString:
        return "REG_MULTI_SZ";
    }
    return "REG_NONE";
}

// BEGIN IMMEDIATE takes the write lock at once, waiting up to the busy timeout. SQLite refuses a
// BEGIN inside an open transaction, so these do not nest; that case raises RegistryError.
TRegistryTransaction::TRegistryTransaction()
{
    Db().Exec("BEGIN IMMEDIATE");
    m_open = true;
}

TRegistryTransaction::~TRegistryTransaction()
{
    // The connection may have been replaced (another registry file chosen) meanwhile: roll back only our own.
    if (m_open && t_db && !sqlite3_get_autocommit(t_db->Handle()))
        sqlite3_exec(t_db->Handle(), "ROLLBACK", nullptr, nullptr, nullptr);
}

// m_open is cleared only after COMMIT succeeds; a failed COMMIT leaves it set, and the destructor
// then rolls back.
void TRegistryTransaction::Commit()
{
    Db().Exec("COMMIT");
    m_open = false;
}

// Inside an open transaction the connection is not in autocommit mode, so nothing is begun. m_open
// then stays false, and the destructor leaves the outer transaction alone.
TRegistryReading::TRegistryReading()
{
    Database& db = Db();
    if (sqlite3_get_autocommit(db.Handle())) {
        db.Exec("BEGIN"); // deferred: the snapshot is taken by the first read
        m_open = true;
    }
}

// Ends the snapshot only if it is still this object's transaction; errors are ignored because a
// destructor must not throw.
TRegistryReading::~TRegistryReading()
{
    if (m_open && t_db && !sqlite3_get_autocommit(t_db->Handle()))
        sqlite3_exec(t_db->Handle(), "COMMIT", nullptr, nullptr, nullptr);
}

TRegistry::TRegistry(Hive root) : m_root(root) {}

TRegistry::~TRegistry() = default;

// A non-empty environment variable overrides the file; otherwise the file is registry.sqlite in
// the user's configuration folder.
std::string TRegistry::DatabasePath()
{
    const char* env = std::getenv("VELLUMRY_REGISTRY");
    if (env && *env)
        return env;
    // Asked on every registry call: the folder is made when the database is opened, not here.
    return (UserFolders::ConfigPath() / "registry.sqlite").string();
}

// Closes the open key first, because its id was found in the old hive's tree.
void TRegistry::SetRootKey(Hive root)
{
    CloseKey();
    m_root = root;
}

// A lookup without the write lock comes first, so opening a key that exists never starts a write
// transaction. Only a missing key is walked again under WriteTransaction with create set, and that
// second walk finds any levels added between the two walks.
std::optional<std::int64_t> TRegistry::FindKey(const std::string& key, bool create)
{
    auto& db = Db();
    const auto parts = SplitKeyPath(key);
    if (!create)
        return WalkPath(db, m_root, parts, false);
    if (auto existing = WalkPath(db, m_root, parts, false))
        return existing;
    WriteTransaction tx(db);
    auto id = WalkPath(db, m_root, parts, true);
    tx.Commit();
    return id;
}

// On failure the previously open key stays open. On success the path is stored in canonical form,
// so "\A\\B\" is remembered as "A\B".
bool TRegistry::OpenKey(const std::string& key, bool canCreate)
{
    auto id = FindKey(key, canCreate);
    if (!id)
        return false;
    m_keyId = id;
    m_path = JoinKeyPath(SplitKeyPath(key));
    return true;
}

bool TRegistry::OpenKeyReadOnly(const std::string& key)
{
    return OpenKey(key, false);
}

void TRegistry::CloseKey()
{
    m_keyId.reset();
    m_path.clear();
}

bool TRegistry::KeyExists(const std::string& key)
{
    return FindKey(key, false).has_value();
}

bool TRegistry::CreateKey(const std::string& key)
{
    return FindKey(key, true).has_value();
}

// The walk runs inside the write transaction, so the key cannot vanish or gain subkeys between
// being found and being deleted. Returning false before Commit lets WriteTransaction's destructor
// roll back the empty transaction.
bool TRegistry::DeleteKey(const std::string& key)
{
    auto& db = Db();
    const auto parts = SplitKeyPath(key);
    if (parts.empty())
        return false; // a hive itself cannot be deleted
    WriteTransaction tx(db);
    auto id = WalkPath(db, m_root, parts, false);
    if (!id)
        return false;
    // The recursive CTE collects the key's id and all its descendants in this hive: for A with
    // child B and grandchild C, sub holds A, B and C. Values are deleted first, while the keys
    // still exist for the CTE to walk.
    const char* subtree =
        "WITH RECURSIVE sub(id) AS (SELECT ? UNION ALL SELECT k.id FROM keys k JOIN sub ON k.parent = sub.id"
        " WHERE k.hive = ?)";
    Statement delVals(db, (std::string(subtree) + " DELETE FROM vals WHERE key IN (SELECT id FROM sub)").c_str());
    delVals.Bind(1, *id).Bind(2, static_cast<std::int64_t>(m_root)).Step();
    Statement delKeys(db, (std::string(subtree) + " DELETE FROM keys WHERE id IN (SELECT id FROM sub)").c_str());
    delKeys.Bind(1, *id).Bind(2, static_cast<std::int64_t>(m_root)).Step();
    tx.Commit();
    // Only when the deleted key itself was open is the object left with no key open.
    if (m_keyId && *m_keyId == *id)
        CloseKey();
    return true;
}

// Every value call goes through here, so each raises RegistryError when no key is open.
std::int64_t TRegistry::RequireKey() const
{
    if (!m_keyId)
        throw RegistryError("no registry key is open");
    return *m_keyId;
}

// Returns the stored type code and bytes as they are; the typed readers below check the type.
std::optional<TRegistry::RawValue> TRegistry::ReadRaw(const std::string& name)
{
    Statement q(Db(), "SELECT type, data FROM vals WHERE key=? AND name=?");
    q.Bind(1, RequireKey()).Bind(2, name);
    if (!q.Step())
        return std::nullopt;
    return RawValue{static_cast<RegDataType>(q.Int(0)), q.Blob(1)};
}

// An upsert: a new name is inserted, while an existing one (matched without regard to case) takes
// the new type and data but keeps the spelling it was created with. Outside a transaction the
// statement commits on its own.
void TRegistry::WriteRaw(const std::string& name, RegDataType type, const void* data, std::size_t size)
{
    const auto key = RequireKey();
    Statement q(Db(), "INSERT INTO vals(key, name, type, data) VALUES(?,?,?,?)"
                      " ON CONFLICT(key, name) DO UPDATE SET type=excluded.type, data=excluded.data");
    q.Bind(1, key).Bind(2, name).Bind(3, static_cast<std::int64_t>(type)).BindBlob(4, data, size);
    q.Step();
}

bool TRegistry::ValueExists(const std::string& name)
{
    return ReadRaw(name).has_value();
}

std::optional<RegDataType> TRegistry::GetDataType(const std::string& name)
{
    auto raw = ReadRaw(name);
    if (!raw)
        return std::nullopt;
    return raw->type;
}

bool TRegistry::DeleteValue(const std::string& name)
{
    Statement q(Db(), "DELETE FROM vals WHERE key=? AND name=?");
    q.Bind(1, RequireKey()).Bind(2, name);
    q.Step();
    // sqlite3_changes counts the rows changed by the connection's last statement, here the DELETE;
    // 0 means there was no such value.
    return sqlite3_changes(Db().Handle()) > 0;
}

// Sorted by the column's NOCASE collation, so "b" comes before "C".
std::vector<std::string> TRegistry::GetValueNames()
{
    Statement q(Db(), "SELECT name FROM vals WHERE key=? ORDER BY name");
    q.Bind(1, RequireKey());
    std::vector<std::string> names;
    while (q.Step())
        names.push_back(q.Text(0));
    return names;
}

// Lists the subkeys of the open key within this hive, sorted without regard to ASCII case.
std::vector<std::string> TRegistry::GetKeyNames()
{
    Statement q(Db(), "SELECT name FROM keys WHERE hive=? AND parent=? ORDER BY name");
    q.Bind(1, static_cast<std::int64_t>(m_root)).Bind(2, RequireKey());
    std::vector<std::string> names;
    while (q.Step())
        names.push_back(q.Text(0));
    return names;
}

// Bytes come back exactly as written, with no terminating zero; ExpandString reads the same way,
// and nothing is expanded.
std::string TRegistry::ReadString(const std::string& name)
{
    auto raw = ReadRaw(name);
    if (!raw)
        return {};
    if (raw->type != RegDataType::String && raw->type != RegDataType::ExpandString)
        throw RegistryError(TypeMismatch(name));
    return std::string(raw->data.begin(), raw->data.end());
}

std::int32_t TRegistry::ReadInteger(const std::string& name)
{
    auto raw = ReadRaw(name);
    if (!raw)
        throw RegistryError("Value '" + name + "' does not exist");
    // Exactly four bytes are required; a DWord of any other length counts as the wrong type.
    if (raw->type != RegDataType::DWord || raw->data.size() != 4)
        throw RegistryError(TypeMismatch(name));
    std::uint32_t v = 0;
    // Assembles the bytes little-endian: {0x01, 0x00, 0x00, 0x80} gives 0x80000001, which casts to
    // -2147483647.
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | raw->data[i];
    return static_cast<std::int32_t>(v);
}

// Any non-zero DWord reads as true; a missing value raises, as in ReadInteger.
bool TRegistry::ReadBool(const std::string& name)
{
    return ReadInteger(name) != 0;
}

std::vector<std::uint8_t> TRegistry::ReadBinaryData(const std::string& name)
{
    auto raw = ReadRaw(name);
    if (!raw)
        throw RegistryError("Value '" + name + "' does not exist");
    if (raw->type != RegDataType::Binary)
        throw RegistryError(TypeMismatch(name));
    return raw->data;
}

// Items end at zero bytes, and an empty item (two zeros in a row) ends the list. So the stored
// "a\0b\0\0" reads as {"a", "b"}, bytes after the double zero are ignored, and a last item without
// its zero is still kept.
std::vector<std::string> TRegistry::ReadMultiString(const std::string& name)
{
    auto raw = ReadRaw(name);
    if (!raw)
        return {};
    if (raw->type != RegDataType::MultiString)
        throw RegistryError(TypeMismatch(name));
    std::vector<std::string> items;
    std::string item;
    for (auto b : raw->data) {
        if (b == 0) {
            if (item.empty())
                break;
            items.push_back(std::move(item));
            item.clear();
        } else {
            item += static_cast<char>(b);
        }
    }
    if (!item.empty())
        items.push_back(std::move(item));
    return items;
}

void TRegistry::WriteString(const std::string& name, const std::string& value)
{
    WriteRaw(name, RegDataType::String, value.data(), value.size());
}

void TRegistry::WriteExpandString(const std::string& name, const std::string& value)
{
    WriteRaw(name, RegDataType::ExpandString, value.data(), value.size());
}

// Stored little-endian, as ReadInteger expects: -2 is 0xFFFFFFFE and is written as FE FF FF FF.
void TRegistry::WriteInteger(const std::string& name, std::int32_t value)
{
    const auto v = static_cast<std::uint32_t>(value);
    const std::uint8_t bytes[4] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                                   static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
    WriteRaw(name, RegDataType::DWord, bytes, 4);
}

void TRegistry::WriteBool(const std::string& name, bool value)
{
    WriteInteger(name, value ? 1 : 0);
}

void TRegistry::WriteBinaryData(const std::string& name, const std::vector<std::uint8_t>& value)
{
    WriteRaw(name, RegDataType::Binary, value.data(), value.size());
}

// Each item is followed by a zero and the list by one more: {"a", "b"} is stored as "a\0b\0\0",
// and an empty list as a single zero.
void TRegistry::WriteMultiString(const std::string& name, const std::vector<std::string>& value)
{
    std::string bytes;
    for (const auto& item : value) {
        bytes += item;
        bytes += '\0';
    }
    bytes += '\0';
    WriteRaw(name, RegDataType::MultiString, bytes.data(), bytes.size());
}
