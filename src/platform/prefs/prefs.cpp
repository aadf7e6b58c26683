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
    if (!wrongTypeReported_.emplace(key).second) return;
    log::error("Stored \"{}\" holds {}, not {}; reading it as unset", key, typeName(v), wanted);
}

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

bool PrefStore::hasKey(std::string_view key) const { return values_.find(key) != values_.end(); }

std::optional<PrefStore::Value> PrefStore::raw(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

void PrefStore::forEach(const std::function<void(const std::string&, const Value&)>& fn) const {
    for (const auto& [k, v] : values_) fn(k, v);
}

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

bool PrefStore::flush() { return write(true); }

bool PrefStore::write(bool fullSync) {
    std::vector<Change> changes;
    changes.reserve(dirty_.size());
    for (const std::string& k : dirty_) {
        auto it = values_.find(k);
        if (it != values_.end()) changes.push_back({&it->first, &it->second});
    }
    if (!persist(changes, fullSync)) {
        // Keep the changes in memory and dirty: the game plays on, and the next commit tries
        // again. Only the first failure in a row is reported.
        if (healthy_) log::error("cannot save preferences to {}; playing on without saving", describe());
        healthy_ = false;
        return false;
    }
    if (!healthy_) log::info("preferences saved to {} again", describe());
    healthy_ = true;
    dirty_.clear();
    ++commits_;
    return true;
}

// ---------------------------------------------------------------- SqlitePrefStore

struct SqlitePrefStore::Db {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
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

bool readable(sqlite3* db) {
    sqlite3_stmt* st = nullptr;
    bool ok = sqlite3_prepare_v2(db, "SELECT count(*) FROM sqlite_master;", -1, &st, nullptr) ==
                  SQLITE_OK &&
              sqlite3_step(st) == SQLITE_ROW;
    sqlite3_finalize(st);
    return ok;
}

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

}  // namespace

SqlitePrefStore::~SqlitePrefStore() = default;

void SqlitePrefStore::closeDb() { db_.reset(); }

bool SqlitePrefStore::openDb(bool readOnly, std::string& why) {
    db_ = std::make_unique<Db>();
    int flags = readOnly ? SQLITE_OPEN_READONLY : (SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    int rc = sqlite3_open_v2(path_.c_str(), &db_->db, flags | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK) {
        why = db_->db ? sqlite3_errmsg(db_->db) : sqlite3_errstr(rc);
        closeDb();
        return false;
    }
    if (readOnly && !readable(db_->db)) {
        // In a read-only folder SQLite cannot make the WAL index it needs to read; nobody can
        // write there either, so the file may be read as immutable.
        closeDb();
        db_ = std::make_unique<Db>();
        rc = sqlite3_open_v2(immutableUri(path_).c_str(), &db_->db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            why = db_->db ? sqlite3_errmsg(db_->db) : sqlite3_errstr(rc);
            closeDb();
            return false;
        }
    }
    sqlite3_busy_timeout(db_->db, 2000);
    if (!readOnly) {
        if (!exec(db_->db, "PRAGMA journal_mode=WAL;", why) ||
            !exec(db_->db, "PRAGMA synchronous=NORMAL;", why) ||
            !exec(db_->db,
                  "CREATE TABLE IF NOT EXISTS prefs(key TEXT PRIMARY KEY, type TEXT NOT NULL, "
                  "value);",
                  why)) {
            closeDb();
            return false;
        }
    }
    // A cheap integrity check catches truncated and overwritten files before we trust them.
    sqlite3_stmt* check = nullptr;
    rc = sqlite3_prepare_v2(db_->db, "PRAGMA quick_check;", -1, &check, nullptr);
    if (rc != SQLITE_OK) {
        why = sqlite3_errmsg(db_->db);
        closeDb();
        return false;
    }
    rc = sqlite3_step(check);
    std::string verdict =
        rc == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(check, 0)) : "";
    if (rc != SQLITE_ROW || verdict != "ok") {
        why = rc == SQLITE_ROW ? verdict : sqlite3_errmsg(db_->db);
        sqlite3_finalize(check);
        closeDb();
        return false;
    }
    sqlite3_finalize(check);

    sqlite3_stmt* sel = nullptr;
    rc = sqlite3_prepare_v2(db_->db, "SELECT key, type, value FROM prefs;", -1, &sel, nullptr);
    if (rc != SQLITE_OK) {
        why = sqlite3_errmsg(db_->db);
        closeDb();
        return false;
    }
    while ((rc = sqlite3_step(sel)) == SQLITE_ROW) {
        const char* k = reinterpret_cast<const char*>(sqlite3_column_text(sel, 0));
        const char* t = reinterpret_cast<const char*>(sqlite3_column_text(sel, 1));
        if (k == nullptr || t == nullptr) continue;
        std::string type = t;
        if (type == "int") {
            load(k, static_cast<std::int32_t>(sqlite3_column_int64(sel, 2)));
        } else if (type == "float") {
            load(k, static_cast<float>(sqlite3_column_double(sel, 2)));
        } else if (type == "string") {
            const unsigned char* v = sqlite3_column_text(sel, 2);
            load(k, std::string(v ? reinterpret_cast<const char*>(v) : ""));
        } else {
            log::error("preference store {}: key {} has unknown type {}; ignored", path_, k, type);
        }
    }
    sqlite3_finalize(sel);
    if (rc != SQLITE_DONE) {
        why = sqlite3_errmsg(db_->db);
        closeDb();
        return false;
    }
    if (!readOnly) {
        rc = sqlite3_prepare_v2(db_->db,
                                "INSERT INTO prefs(key, type, value) VALUES(?1, ?2, ?3) "
                                "ON CONFLICT(key) DO UPDATE SET type = excluded.type, "
                                "value = excluded.value;",
                                -1, &db_->upsert, nullptr);
        if (rc != SQLITE_OK) {
            why = sqlite3_errmsg(db_->db);
            closeDb();
            return false;
        }
    }
    return true;
}

std::unique_ptr<SqlitePrefStore> SqlitePrefStore::open(const std::string& path) {
    std::unique_ptr<SqlitePrefStore> s(new SqlitePrefStore());
    s->path_ = path;

    // Create the file ourselves so that it is private from the first byte.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    bool writable = fd >= 0;
    if (fd >= 0) {
        ::fchmod(fd, 0600);
        ::close(fd);
    }
    std::string why;
    if (writable && s->openDb(false, why)) return s;
    if (!writable) {
        int err = errno;
        // A file we may read but not write (a read-only folder or disk) keeps its values.
        std::string roWhy;
        if (::access(path.c_str(), R_OK) == 0 && s->openDb(true, roWhy)) {
            s->readOnly_ = true;
            s->markUnsaved();
            log::error("preference store {} is read-only ({}); progress will not be saved",
                       path, std::strerror(err));
            return s;
        }
        why = std::strerror(err);
    }

    // Damaged or unreadable: move it aside with its journal files and begin again.
    s->clearLoaded();
    std::string aside = path + ".damaged-" + timestamp();
    bool moved = ::rename(path.c_str(), aside.c_str()) == 0;
    int renameErr = errno;
    for (const char* suffix : {"-wal", "-shm"}) {
        std::string from = path + suffix;
        if (::access(from.c_str(), F_OK) == 0) {
            if (moved) ::rename(from.c_str(), (aside + suffix).c_str());
            else ::unlink(from.c_str());
        }
    }
    if (moved) {
        s->movedAside_ = aside;
        log::error("preference store {} is damaged ({}); moved it to {} and started empty", path,
                   why, aside);
    } else {
        log::error("preference store {} is damaged ({}) and cannot be moved aside ({}); "
                   "playing without saved preferences",
                   path, why, std::strerror(renameErr));
        s->readOnly_ = true;
        s->markUnsaved();
        return s;
    }
    fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) ::close(fd);
    std::string again;
    if (!s->openDb(false, again)) {
        log::error("cannot create preference store {} ({}); playing without saving", path, again);
        s->readOnly_ = true;
        s->markUnsaved();
    }
    return s;
}

bool SqlitePrefStore::persist(const std::vector<Change>& changes, bool fullSync) {
    if (readOnly_ || !db_ || !db_->upsert) return false;
    std::string why;
    sqlite3* db = db_->db;
    if (fullSync && !exec(db, "PRAGMA synchronous=FULL;", why)) return false;
    bool ok = exec(db, "BEGIN IMMEDIATE;", why);
    for (std::size_t i = 0; ok && i < changes.size(); ++i) {
        const Change& c = changes[i];
        sqlite3_stmt* st = db_->upsert;
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        sqlite3_bind_text(st, 1, c.key->data(), static_cast<int>(c.key->size()), SQLITE_STATIC);
        if (auto* iv = std::get_if<std::int32_t>(c.value)) {
            sqlite3_bind_text(st, 2, "int", 3, SQLITE_STATIC);
            sqlite3_bind_int64(st, 3, *iv);
        } else if (auto* fv = std::get_if<float>(c.value)) {
            sqlite3_bind_text(st, 2, "float", 5, SQLITE_STATIC);
            sqlite3_bind_double(st, 3, static_cast<double>(*fv));
        } else {
            const std::string& sv = std::get<std::string>(*c.value);
            sqlite3_bind_text(st, 2, "string", 6, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, sv.data(), static_cast<int>(sv.size()), SQLITE_STATIC);
        }
        ok = sqlite3_step(st) == SQLITE_DONE;
        if (!ok) why = sqlite3_errmsg(db);
    }
    if (ok) ok = exec(db, "COMMIT;", why);
    if (!ok) {
        std::string ignore;
        exec(db, "ROLLBACK;", ignore);
        // The game retries every frame; the reason is worth one line, not one a frame.
        if (healthy()) log::warning("preference store {}: {}", path_, why);
    }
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
    static MemoryPrefStore fallback;
    return fallback;
}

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
            j["value"] = *fv;
        } else {
            j["type"] = "string";
            j["value"] = std::get<std::string>(v);
        }
        out += j.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        out += '\n';
    });
    return out;
}

}  // namespace ts
