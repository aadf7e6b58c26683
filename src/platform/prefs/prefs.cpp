/*
 * Keeps typed settings in memory and saves the changed ones to a SQLite table. Reads are answered
 * from the map alone; a change goes into the map and marks its key dirty, and commit or flush
 * hands the dirty keys to persist, which writes them in one transaction. Opening a store loads the
 * whole table up front, after checks for links, permissions and damage. A damaged file is
 * salvaged, moved aside and replaced, while one that merely cannot be written is left alone and
 * its values are played from memory. Whatever goes wrong, the caller still gets a usable store,
 * and only saving is lost.
 */
#include "platform/prefs/prefs.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <nlohmann/json.hpp>

#include "platform/engine/log.h"

namespace ts {

// ---------------------------------------------------------------- PrefStore

namespace {
const char* typeName(const PrefStore::Value& v) {
    if (std::holds_alternative<std::int32_t>(v)) return "an integer";
    if (std::holds_alternative<float>(v)) return "a float";
    return "a text";
}
}  // namespace

// A value of another type reads as absent; an edited or damaged save is worth one line per key.
void PrefStore::wrongType(std::string_view key, const Value& v, const char* wanted) const {
    // emplace looks up and inserts in one step; second is false when the key was reported before,
    // whichever type was asked for then.
    if (!wrongTypeReported_.emplace(key).second) return;
    log::error("Stored \"{}\" holds {}, not {}; reading it as unset", key, typeName(v), wanted);
}

// Nothing is converted: a stored float 3.0 read here gives 0, the same as an absent key. A caller
// that must tell a stored 0 from no value has to ask raw.
std::int32_t PrefStore::getInt(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0;
    if (auto* v = std::get_if<std::int32_t>(&it->second)) return *v;
    wrongType(key, it->second, "an integer");
    return 0;
}

float PrefStore::getFloat(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return 0.0f;
    if (auto* v = std::get_if<float>(&it->second)) return *v;
    wrongType(key, it->second, "a float");
    return 0.0f;
}

std::string PrefStore::getString(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return {};
    if (auto* v = std::get_if<std::string>(&it->second)) return *v;
    wrongType(key, it->second, "a text");
    return {};
}

// Looks at the key only, so it is true even where a getter of another type would read the value as
// unset.
bool PrefStore::hasKey(std::string_view key) const {
    return values_.find(key) != values_.end();
}

std::optional<PrefStore::Value> PrefStore::raw(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void PrefStore::forEach(const std::function<void(const std::string&, const Value&)>& fn) const {
    for (const auto& [k, v] : values_) fn(k, v);
}

// An equal value leaves the key clean, so setting the same thing again costs no write. The
// comparison includes the type: int 1 over float 1.0 is a change. A float NaN never equals itself
// and is marked dirty each time.
void PrefStore::set(std::string_view key, Value v) {
    auto it = values_.find(key);
    if (it != values_.end()) {
        if (it->second == v) return;
        it->second = std::move(v);
    } else {
        values_.emplace(std::string(key), std::move(v));
    }
    dirty_.emplace(key);
}

bool PrefStore::commit() {
    if (dirty_.empty()) return true;
    return write(false);
}

// Skips commit's test for an empty dirty set, so a store that cannot be written reports failure
// here even with nothing to save.
bool PrefStore::flush() {
    return write(true);
}

bool PrefStore::write(bool fullSync) {
    std::vector<Change> changes;
    changes.reserve(dirty_.size());
    for (const std::string& k : dirty_) {
        auto it = values_.find(k);
        // These point into values_ and copy nothing, so the map must not change until persist has
        // returned.
        if (it != values_.end()) changes.push_back({&it->first, &it->second});
    }
    if (!persist(changes, fullSync)) {
        // Keep the changes in memory and dirty: the game plays on, and the next commit tries
        // again. Only the first failure in a row is reported.
        if (healthy_)
            log::error("cannot save preferences to {}; playing on without saving", describe());
        // Cleared only after persist has returned, so persist can still see the first failure in a
        // row as the first and log its own reason.
        healthy_ = false;
        return false;
    }
    if (!healthy_) log::info("preferences saved to {} again", describe());
    healthy_ = true;
    // The dirty set is also the retry list, so it is emptied only once the whole batch is stored.
    dirty_.clear();
    ++commits_;
    return true;
}

// ---------------------------------------------------------------- SqlitePrefStore

struct SqlitePrefStore::Db {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    // The statement goes first: sqlite3_close refuses to close a connection that still has an
    // unfinalized statement.
    ~Db() {
        if (upsert) sqlite3_finalize(upsert);
        if (db) sqlite3_close(db);
    }
};

namespace {

bool exec(sqlite3* db, const char* sql, std::string& why) {
    char* err = nullptr;
    int rc = sqlite3_exec(db, sql, nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        // The message belongs to SQLite and can be null, so it is copied, or replaced by the
        // general text for rc, before it is freed.
        why = err ? err : sqlite3_errstr(rc);
        sqlite3_free(err);
        return false;
    }
    return true;
}

std::string timestamp() {
    auto now = std::chrono::system_clock::now().time_since_epoch();
    return std::to_string(std::chrono::duration_cast<std::chrono::seconds>(now).count());
}

// Opening a database does not yet read it; only a real query shows whether its pages and WAL index
// can be used.
bool readable(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master;", -1, &st, nullptr) ==
                  SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return ok;
}

// Bytes that could end the path or start a parameter, such as ? and #, are percent-encoded: a
// space is 0x20, giving hex[2] and hex[0], so %20. Unsigned bytes keep both indexes within 0 to
// 15. The immutable flag turns off locking and change detection, so it suits only a file that
// nobody is writing.
std::string immutableUri(const std::string& path) {
    std::string uri = "file:";
    static const char hex[] = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '.' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += hex[c >> 4];
            uri += hex[c & 15];
        }
    }
    return uri + "?immutable=1";
}

// Only these mean the file itself is bad. A full disk, a missing permission or an I/O error
// says nothing about what the file holds.
bool isDamage(int rc) {
    // Extended codes carry the primary code in their low byte: SQLITE_CORRUPT_VTAB is 267, and 267
    // & 0xff is 11, which is SQLITE_CORRUPT.
    rc &= 0xff;
    return rc == SQLITE_CORRUPT || rc == SQLITE_NOTADB;
}

// Expects the columns in the order key, type, value, which each SELECT on prefs that feeds it must
// keep. The type names must match those persist writes. A row with a null key or type gives no
// value.
std::optional<PrefStore::Value> rowValue(sqlite3_stmt* st, const std::string& path) {
    const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    const char* t = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
    if (k == nullptr || t == nullptr) return std::nullopt;
    const std::string type = t;
    if (type == "int")
        return PrefStore::Value(static_cast<std::int32_t>(sqlite3_column_int64(st, 2)));
    if (type == "float") return PrefStore::Value(static_cast<float>(sqlite3_column_double(st, 2)));
    if (type == "string") {
        const unsigned char* v = sqlite3_column_text(st, 2);
        return PrefStore::Value(std::string(v ? reinterpret_cast<const char*>(v) : ""));
    }
    log::error("preference store {}: key {} has unknown type {}; ignored", path, k, type);
    return std::nullopt;
}

// What can still be read from a damaged store: every row before the first bad page, then every
// row after the last one, read backwards. `total` is the row count if even that can be read.
struct Salvage {
    std::map<std::string, PrefStore::Value> values;
    std::optional<long long> total;
};

Salvage salvageRows(const std::string& path) {
    Salvage out;
    sqlite3* db = nullptr;
    const int flags =
        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW;
    // A failed open may still leave a handle that has to be closed; closing null does nothing.
    if (sqlite3_open_v2(immutableUri(path).c_str(), &db, flags, nullptr) != SQLITE_OK) {
        sqlite3_close(db);
        return out;
    }
    // Say rows 4 to 6 of 10 sit on a bad page: the first pass gets 1 to 3 and stops with an error,
    // the second gets 10 down to 7, and seven values are saved.
    for (const char* sql : {"SELECT key, type, value FROM prefs ORDER BY rowid;",
                            "SELECT key, type, value FROM prefs ORDER BY rowid DESC;"}) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            break;
        }
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const char* k = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
            // A key found by the forward pass keeps that value.
            if (k == nullptr || out.values.count(k) != 0) continue;
            if (auto v = rowValue(st, path)) out.values.emplace(k, std::move(*v));
        }
        sqlite3_finalize(st);
        if (rc == SQLITE_DONE) break;  // the whole table read: no need to come from the end
    }
    sqlite3_stmt* count = nullptr;
    // SQLite can count from the key index instead of the table, so this may work even where the
    // rows themselves could not all be read.
    if (sqlite3_prepare_v2(db, "SELECT count(*) FROM prefs;", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW)
        out.total = sqlite3_column_int64(count, 0);
    sqlite3_finalize(count);
    sqlite3_close(db);
    return out;
}

// SQLite finds these by adding the suffix to the database path, so they must be checked and moved
// together with it.
constexpr const char* kSideFiles[] = {"-wal", "-shm", "-journal"};

// The store's own file or a side file SQLite would open, if one of them is a symbolic link.
std::string linkAmong(const std::string& path) {
    // lstat looks at the link itself where stat would follow it. A missing file simply counts as
    // no link. The store's own path is tested first, and open compares the result with it to tell
    // the two cases apart.
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return path;
    for (const char* suffix : kSideFiles) {
        const std::string side = path + suffix;
        if (::lstat(side.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return side;
    }
    return {};
}

}  // namespace

// Defined here because db_ can only be destroyed where Db is a complete type.
SqlitePrefStore::~SqlitePrefStore() = default;

void SqlitePrefStore::closeDb() {
    db_.reset();
}

// On success the rows are loaded and, unless readOnly, the upsert is prepared. On failure the
// connection is closed and why is set, but rows loaded before the error remain, so a caller that
// goes on must call clearLoaded first. immutable is only valid together with readOnly.
bool SqlitePrefStore::openDb(bool readOnly, std::string& why, bool* damaged, bool immutable) {
    if (damaged) *damaged = false;
    auto fail = [&](int rc, std::string reason) {
        why = std::move(reason);
        if (damaged) *damaged = isDamage(rc);
        closeDb();
        return false;
    };
    // The message and extended code live in the connection, so both are taken before fail closes
    // it. rc is kept if it already means damage, so that a different code from the connection
    // cannot hide it.
    auto dbFail = [&](int rc) {
        const int ext = db_ && db_->db ? sqlite3_extended_errcode(db_->db) : rc;
        return fail(isDamage(rc) ? rc : ext,
                    db_ && db_->db ? sqlite3_errmsg(db_->db) : sqlite3_errstr(rc));
    };
    db_ = std::make_unique<Db>();
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    // Immutable: the side files are not ours to open (one of them is a link).
    int rc = immutable
                 ? SQLITE_OK
                 : sqlite3_open_v2(path_.c_str(), &db_->db,
                                   flags | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW, nullptr);
    if (rc != SQLITE_OK) return dbFail(rc);
    // With immutable set there is no connection yet, so the order of this test keeps readable from
    // being called on null.
    if (readOnly && (immutable || !readable(db_->db))) {
        // In a read-only folder SQLite cannot make the WAL index it needs to read; nobody can
        // write there either, so the file may be read as immutable.
        closeDb();
        db_ = std::make_unique<Db>();
        rc = sqlite3_open_v2(
            immutableUri(path_).c_str(), &db_->db,
            SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_NOFOLLOW,
            nullptr);
        if (rc != SQLITE_OK) return dbFail(rc);
    }
    // Wait up to two seconds for another connection's lock before giving up with SQLITE_BUSY.
    sqlite3_busy_timeout(db_->db, 2000);
    if (!readOnly) {
        // A file that is no database usually fails at the first of these, and its code then leads
        // to recovery. In WAL mode NORMAL avoids a sync at each commit: a power cut may lose the
        // latest commits but does not corrupt the file.
        for (const char* sql : {"PRAGMA journal_mode=WAL;", "PRAGMA synchronous=NORMAL;",
                                "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type TEXT "
                                "NOT NULL, value);"}) {
            rc = sqlite3_exec(db_->db, sql, nullptr, nullptr, nullptr);
            if (rc != SQLITE_OK) return dbFail(rc);
        }
    }
    // A cheap integrity check catches truncated and overwritten files before we trust them.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_->db, "PRAGMA quick_check;", -1, &check, nullptr);
    if (rc != SQLITE_OK) return dbFail(rc);
    rc = sqlite3_step(check);
    std::string verdict =
        rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : "";
    if (rc != SQLITE_ROW || verdict != "ok") {
        sqlite3_finalize(check);
        // The step itself succeeded and returned a row describing the problem, so the damage code
        // has to be supplied by hand.
        if (rc == SQLITE_ROW) return fail(SQLITE_CORRUPT, verdict);
        return dbFail(rc);
    }
    sqlite3_finalize(check);

    sqlite3_stmt* sel = nullptr;
    rc = sqlite3_prepare_v2(db_->db, "SELECT key, type, value FROM prefs;", -1, &sel, nullptr);
    if (rc != SQLITE_OK) return dbFail(rc);
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(sel, 0));
        // rowValue returns nothing for a null key, so k is valid whenever load gets it.
        if (auto v = rowValue(sel, path_)) load(k, std::move(*v));
    }
    sqlite3_finalize(sel);
    if (rc != SQLITE_DONE) return dbFail(rc);
    if (!readOnly) {
        // Prepared once and reused for each change. ON CONFLICT relies on key being the primary
        // key. A read-only store leaves it null, and persist then refuses to write.
        rc = sqlite3_prepare_v2(db_->db,
                                "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, "
                                "value = excluded.value;",
                                -1, &db_->upsert, nullptr);
        if (rc != SQLITE_OK) return dbFail(rc);
    }
    return true;
}

// The values in memory stay and can still be read and changed; only the connection goes, and
// readOnly_ makes persist fail from here on.
void SqlitePrefStore::playUnsaved() {
    closeDb();
    readOnly_ = true;
    markUnsaved();
}

// The file is fine as far as we know but cannot be used for writing: read what it holds if we
// can, and never write over it.
void SqlitePrefStore::openReadOnly(const std::string& why, bool openRefused) {
    closeDb();
    // Drops what a failed openDb may have loaded before its error, so the two attempts do not mix.
    clearLoaded();
    std::string roWhy;
    // The second reason is not logged: why, from the failed attempt to write, is what explains the
    // situation. openRefused only chooses the wording.
    if (::access(path_.c_str(), R_OK) == 0 && openDb(true, roWhy)) {
        playUnsaved();
        if (openRefused) {
            log::error("preference store {} is read-only ({}); progress will not be saved", path_,
                       why);
        } else {
            log::error(
                "preference store {} cannot be written ({}); playing from what it holds, "
                "progress will not be saved",
                path_, why);
        }
        return;
    }
    clearLoaded();
    playUnsaved();
    log::error(
        "preference store {} cannot be read ({}); it is left as it is, and this run starts "
        "empty and saves nothing",
        path_, why);
}

void SqlitePrefStore::recover(const std::string& why) {
    closeDb();
    clearLoaded();
    // Must come before the rename below, since it reads from path_.
    Salvage saved = salvageRows(path_);
    const std::size_t recovered = saved.values.size();
    std::string outcome = "started empty";
    if (recovered > 0 || saved.total) {
        // With a count of 10 and 7 keys recovered, 3 are lost. The max keeps the number from going
        // below zero if the damaged file counts too few rows, and -1 stands for no count at all.
        const long long lost =
            saved.total ? std::max(0LL, *saved.total - static_cast<long long>(recovered)) : -1;
        outcome = fmt::format("recovered {} keys, lost {}", recovered,
                              lost >= 0 ? std::to_string(lost) : std::string("an unknown number"));
    }

    // Moved aside with its journal files, whatever could be read from it.
    std::string aside = path_ + ".damaged-" + timestamp();
    bool moved = ::rename(path_.c_str(), aside.c_str()) == 0;
    // Saved at once, because the calls in the loop below may overwrite errno.
    int renameErr = errno;
    for (const char* suffix : kSideFiles) {
        std::string from = path_ + suffix;
        if (::access(from.c_str(), F_OK) == 0) {
            if (moved)
                ::rename(from.c_str(), (aside + suffix).c_str());
            else
                ::unlink(from.c_str());
        }
    }
    // Called on each way out, so the salvaged values can be played with even when no new file can
    // be made.
    auto keep = [&] {
        for (auto& [k, v] : saved.values) {
            if (auto* iv = std::get_if<std::int32_t>(&v))
                setInt(k, *iv);
            else if (auto* fv = std::get_if<float>(&v))
                setFloat(k, *fv);
            else
                setString(k, std::get<std::string>(v));
        }
    };
    if (!moved) {
        keep();
        playUnsaved();
        log::error(
            "preference store {} is damaged ({}) and cannot be moved aside ({}); {}; "
            "playing without saving",
            path_, why, std::strerror(renameErr), outcome);
        return;
    }
    movedAside_ = aside;
    // O_EXCL refuses anything that has appeared at this path since the rename. A failure needs no
    // handling here, because openDb tries the same path and reports the reason.
    int fd = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    std::string again;
    if (!openDb(false, again)) {
        keep();
        playUnsaved();
        log::error(
            "preference store {} is damaged ({}); moved it to {}, {}; cannot create a new "
            "one ({}); playing without saving",
            path_, why, aside, outcome, again);
        return;
    }
    log::error("preference store {} is damaged ({}); moved it to {} and {}", path_, why, aside,
               outcome);
    keep();
    // The new file has no rows yet, so the salvaged ones exist only in memory and in the file
    // moved aside until this full sync succeeds.
    if (recovered > 0) flush();  // a failed write says why, and the next commit tries again
}

// Never returns null: when the file cannot be used, the result is a store that works in memory and
// whose writes fail.
std::unique_ptr<SqlitePrefStore> SqlitePrefStore::open(const std::string& path) {
    std::unique_ptr<SqlitePrefStore> s(new SqlitePrefStore());
    s->path_ = path;

    // A link here could point anywhere: at a system file, at another player's save. Never
    // followed; the game plays on from what it may read without one.
    if (std::string link = linkAmong(path); !link.empty()) {
        std::string why;
        // When only a side file is the link, the main file can still be read as immutable, which
        // leaves the side files unopened. Changes held only in the WAL are then not seen.
        if (link != path && s->openDb(true, why, nullptr, true)) {
            s->playUnsaved();
            log::error(
                "preference store {}: {} is a symbolic link, which is not followed; "
                "playing from the saved game, progress will not be saved",
                path, link);
        } else {
            s->clearLoaded();
            s->playUnsaved();
            log::error(
                "preference store {} is a symbolic link, which is not followed; this run "
                "starts empty and saves nothing",
                link);
        }
        return s;
    }

    // Create the file ourselves so that it is private from the first byte.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    const int openErr = fd < 0 ? errno : 0;
    if (fd >= 0) {
        struct stat st {};
        // 077 covers the group and other bits: 0644 & 077 is 044, so the mode is tightened, while
        // 0600 gives 0 and is left alone. Working on the descriptor means the file checked is the
        // file changed.
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & 077) != 0 &&
            st.st_uid == ::geteuid())
            ::fchmod(fd, 0600);
        ::close(fd);
    }
    std::string why;
    bool damaged = false;
    if (fd >= 0) {
        if (s->openDb(false, why, &damaged)) return s;
    } else if (openErr == ELOOP) {
        s->playUnsaved();
        log::error(
            "preference store {} is a symbolic link, which is not followed; this run "
            "starts empty and saves nothing",
            path);
        return s;
    } else if (openErr == EISDIR) {
        // A directory in the store's place is treated as damage, so recover renames it aside and a
        // new file can take the path.
        damaged = true;
        why = std::strerror(openErr);
    } else {
        why = std::strerror(openErr);
        s->openReadOnly(why, openErr == EACCES || openErr == EROFS || openErr == EPERM);
        return s;
    }
    // Only damage permits replacing the file. A lock, a full disk or an I/O error leaves it in
    // place, to be read if possible.
    if (damaged)
        s->recover(why);
    else
        s->openReadOnly(why, false);
    return s;
}

// The batch is stored whole or not at all, which is why write can keep or clear the dirty set as
// one.
bool SqlitePrefStore::persist(const std::vector<Change>& changes, bool fullSync) {
    if (readOnly_ || !db_ || !db_->upsert) return false;
    std::string why;
    sqlite3* db = db_->db;
    // Has to come before BEGIN, since SQLite does not change the synchronous level inside a
    // transaction.
    if (fullSync && !exec(db, "PRAGMA synchronous=FULL;", why)) return false;
    // IMMEDIATE takes the write lock now, so waiting for another writer happens here and not
    // halfway through the batch.
    bool ok = exec(db, "BEGIN IMMEDIATE;", why);
    for (std::size_t i = 0; ok && i < changes.size(); ++i) {
        const Change& c = changes[i];
        sqlite3_stmt* st = db_->upsert;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        // SQLITE_STATIC means SQLite reads the bytes in place. They belong to values_ and outlive
        // the step below, and the bindings are cleared before the statement is used again.
        sqlite3_bind_text(st, 1, c.key->data(), static_cast<int>(c.key->size()), SQLITE_STATIC);
        if (auto* iv = std::get_if<std::int32_t>(c.value)) {
            sqlite3_bind_text(st, 2, "int", 3, SQLITE_STATIC);
            sqlite3_bind_int64(st, 3, *iv);
        } else if (auto* fv = std::get_if<float>(c.value)) {
            sqlite3_bind_text(st, 2, "float", 5, SQLITE_STATIC);
            // Each float fits a double exactly, so narrowing it in rowValue gives back the same
            // value.
            sqlite3_bind_double(st, 3, static_cast<double>(*fv));
        } else {
            const std::string& sv = std::get<std::string>(*c.value);
            sqlite3_bind_text(st, 2, "string", 6, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, sv.data(), static_cast<int>(sv.size()), SQLITE_STATIC);
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
        // Read now, because the ROLLBACK below would replace the connection's message.
        if (!ok) why = sqlite3_errmsg(db);
    }
    if (ok) ok = exec(db, "COMMIT;", why);
    if (!ok) {
        std::string ignore;
        // If BEGIN was what failed there is no transaction to undo; that error is dropped so the
        // first reason survives.
        exec(db, "ROLLBACK;", ignore);
        // The game retries every frame; the reason is worth one line, not one a frame.
        if (healthy()) log::warning("preference store {}: {}", path_, why);
    }
    // Done after a failure too, or later ordinary commits would go on paying for a full sync.
    if (fullSync) {
        std::string ignore;
        exec(db, "PRAGMA synchronous=NORMAL;", ignore);
    }
    return ok;
}

// ---------------------------------------------------------------- helpers

PrefStore& prefs() {
    if (Engine* e = Engine::currentOrNull())
        if (PrefStore* s = e->service<PrefStore>()) return *s;
    // Used while there is no engine or it offers no store. Values set here are not carried over to
    // the engine's store later, so callers should ask again and not keep the reference.
    static MemoryPrefStore fallback;
    return fallback;
}

// Gives one object a line, for example {"key":"volume","type":"float","value":0.5}, using the same
// type names as the database.
std::string dumpPrefsJsonLines(const PrefStore& store) {
    std::string out;
    store.forEach([&](const std::string& k, const PrefStore::Value& v) {
        nlohmann::json j;
        j["key"] = k;
        if (auto* iv = std::get_if<std::int32_t>(&v)) {
            j["type"] = "int";
            j["value"] = *iv;
        } else if (auto* fv = std::get_if<float>(&v)) {
            j["type"] = "float";
            // JSON numbers are held as double, so 0.1f comes out as 0.10000000149011612. A NaN or
            // infinity is written as null.
            j["value"] = *fv;
        } else {
            j["type"] = "string";
            j["value"] = std::get<std::string>(v);
        }
        // Indent -1 keeps each object on one line, and line breaks inside strings are escaped.
        // With replace, invalid UTF-8 becomes a replacement character; the default handler would
        // throw and lose the whole dump.
        out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += '\n';
    });
    return out;
}

}  // namespace ts
