#pragma once
// The preference store: 32-bit integers, 32-bit floats and texts under exact, case-sensitive
// keys. Absent keys read 0, 0.0 and "", and so does a value read as another type (with one
// error line per key). Reads and writes go to memory; what changed is
// committed at the end of the frame (PrefsSystem) or at once by flush().

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

#include "platform/engine/engine.h"

namespace ts {

class PrefStore {
  public:
    using Value = std::variant<std::int32_t, float, std::string>;

    virtual ~PrefStore() = default;

    std::int32_t getInt(std::string_view key) const;
    float getFloat(std::string_view key) const;
    std::string getString(std::string_view key) const;
    void setInt(std::string_view key, std::int32_t v) { set(key, Value(v)); }
    void setFloat(std::string_view key, float v) { set(key, Value(v)); }
    void setString(std::string_view key, std::string v) { set(key, Value(std::move(v))); }
    // Existence, whatever the type.
    bool hasKey(std::string_view key) const;

    // Writes what changed now, fully synchronised. Returns false when the write failed.
    bool flush();
    // Writes what changed, if anything did; the engine calls this at the end of a frame.
    bool commit();
    bool dirty() const { return !dirty_.empty(); }
    // False from the first failed write until a write succeeds again.
    bool healthy() const { return healthy_; }

    std::optional<Value> raw(std::string_view key) const;
    void forEach(const std::function<void(const std::string&, const Value&)>& fn) const;
    std::size_t size() const { return values_.size(); }
    int commitCount() const { return commits_; }

  protected:
    struct Change {
        const std::string* key;
        const Value* value;
    };
    // Stores the changed entries atomically; false on failure (then nothing was stored).
    virtual bool persist(const std::vector<Change>& changes, bool fullSync) = 0;
    virtual std::string describe() const = 0;
    void load(std::string key, Value v) { values_[std::move(key)] = std::move(v); }
    // For a store that already said at open why it cannot save: its failed writes add no line.
    void markUnsaved() { healthy_ = false; }
    void clearLoaded() {
        values_.clear();
        dirty_.clear();
    }

  private:
    void set(std::string_view key, Value v);
    bool write(bool fullSync);
    void wrongType(std::string_view key, const Value& v, const char* wanted) const;

    std::map<std::string, Value, std::less<>> values_;
    std::set<std::string, std::less<>> dirty_;
    bool healthy_ = true;
    int commits_ = 0;
    mutable std::set<std::string, std::less<>> wrongTypeReported_;
};

// Keeps everything in memory; for tests and for runs that must leave no trace.
class MemoryPrefStore : public PrefStore {
  public:
    // Makes every following write fail, as a full disk would.
    void failWrites(bool on) { fail_ = on; }

  protected:
    bool persist(const std::vector<Change>&, bool) override { return !fail_; }
    std::string describe() const override { return "memory"; }

  private:
    bool fail_ = false;
};

// SQLite file: table prefs(key TEXT PRIMARY KEY, type, value), WAL, synchronous NORMAL;
// flush() commits with synchronous FULL. Every case below says what happened in one error line:
// - a damaged file (the content, nothing else) is moved aside, every row that still reads is
//   written to a fresh store, and the line counts the keys recovered and lost;
// - a file that cannot be written or read for another reason (permissions, a full disk, an I/O
//   error) stays where it is: the game plays from what it can read, or from nothing, and never
//   writes over it;
// - the file or one of its side files being a symbolic link is never followed.
class SqlitePrefStore : public PrefStore {
  public:
    static std::unique_ptr<SqlitePrefStore> open(const std::string& path);
    ~SqlitePrefStore() override;

    const std::string& path() const { return path_; }
    // Where a damaged file went, if one was moved aside at open.
    const std::string& movedAside() const { return movedAside_; }

  protected:
    bool persist(const std::vector<Change>& changes, bool fullSync) override;
    std::string describe() const override { return path_; }

  private:
    struct Db;
    SqlitePrefStore() = default;
    // `damaged`: the failure was the file's content, not the disk or a permission. `immutable`
    // (read-only only): read the file alone, without its journal and shared-memory files.
    bool openDb(bool readOnly, std::string& why, bool* damaged = nullptr, bool immutable = false);
    void closeDb();
    void playUnsaved();
    void openReadOnly(const std::string& why, bool openRefused);
    void recover(const std::string& why);

    std::string path_;
    std::string movedAside_;
    std::unique_ptr<Db> db_;
    bool readOnly_ = false;
};

// Commits the store at the end of every frame that changed it.
class PrefsSystem : public EngineSystem {
  public:
    explicit PrefsSystem(PrefStore& s) : store_(s) {}
    void endFrame() override { store_.commit(); }

  private:
    PrefStore& store_;
};

// The current engine's store (a throwaway in-memory one if none was set).
PrefStore& prefs();

// Writes the store as JSON lines: {"key":…,"type":"int|float|string","value":…}
std::string dumpPrefsJsonLines(const PrefStore& store);

}  // namespace ts
