#pragma once
// The data folder (saved game, log, analytics) for one run: made if need be, never changed if
// it exists, and held by one game at a time.

#include <string>

namespace ts {

struct DataFolder {
    bool ok = false;
    bool readOnly = false;  // exists and can be read but not written: play without saving
    std::string why;        // !ok: why the folder cannot be used
    std::string warning;    // ok, but worth one line (a folder others may write to)
};

// Creates the folder and any missing parents with mode 0700. A folder that already exists keeps
// its mode, whatever it is.
DataFolder prepareDataFolder(const std::string& dir);

// Exit status of a game that finds its data folder in use by another.
inline constexpr int kExitFolderInUse = 3;

// A lock on DIR/tightspot.lock, held until destroyed. Two games on one folder would each
// overwrite what the other saved; the second one is told which process holds it.
class DataFolderLock {
  public:
    DataFolderLock() = default;
    ~DataFolderLock();
    DataFolderLock(const DataFolderLock&) = delete;
    DataFolderLock& operator=(const DataFolderLock&) = delete;

    // False when another process holds the folder (its id in `holder`, 0 if unknown) or the
    // lock file cannot be used (`why`). A read-only folder is only checked for a writer.
    bool acquire(const std::string& dir, bool readOnly, long* holder, std::string* why);

  private:
    int fd_ = -1;
};

}  // namespace ts
