#pragma once
// Files the game reads from outside (settings, scripts, courses, a local configuration) and the
// private files it writes into its data folder. Reads are bounded and never block: only a
// regular file of at most the given size is read, so a pipe, a device or a folder is refused
// at once with a reason instead of hanging the game or filling its memory.

#include <cstddef>
#include <string>
#include <string_view>

namespace ts::files {

struct ReadResult {
    enum class Outcome { Ok, Missing, Refused };
    Outcome outcome = Outcome::Refused;
    std::string text;
    // Why the file was not read, to follow "PATH: ": "not a regular file (a pipe)".
    std::string reason;
    bool ok() const { return outcome == Outcome::Ok; }
    bool missing() const { return outcome == Outcome::Missing; }
};

struct ReadOptions {
    std::size_t maxBytes;
    // False for files in the data folder: a symbolic link there is refused, never followed.
    bool followLinks = true;
};

ReadResult readBounded(const std::string& path, const ReadOptions& o);

// Where the game keeps what it can make again (the font atlas, the surfaces' textures):
// $XDG_CACHE_HOME/tightspot, else ~/.cache/tightspot; empty when neither is known.
std::string cacheDir();

// "64 KiB", "1 MiB", "1500 bytes".
std::string sizeText(std::size_t bytes);

// Opens (creating it 0600 if need be) one of the game's own files in its data folder: never
// through a symbolic link, never anything but a regular file, never blocking; a file of ours
// that others may read is made private. -1 on failure, with the reason in `why` ("is a
// symbolic link, which is not followed").
int openPrivate(const std::string& path, int flags, std::string* why);

// The reason an open failed, from errno: a link refused by O_NOFOLLOW is named as such.
std::string openFailure(int err);

// Control characters (newlines included) written as \n, \r, \t or \xHH, so that text from
// outside stays on its one line of the log.
std::string escapeControls(std::string_view text);

}  // namespace ts::files
