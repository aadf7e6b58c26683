/*
 * Finds the per-user cache folder, reads whole files up to a size cap, opens files meant for their
 * owner alone, and turns sizes, errors and control characters into printable text. Both open paths
 * go through a non-blocking open and then check the descriptor itself, so what is checked is what
 * gets used. Failures come back as a reason in words, with no exception thrown for them.
 */
#include "platform/engine/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ts::files {
namespace {

const char* kindOf(mode_t m) {
    if (S_ISDIR(m)) return "a folder";
    if (S_ISFIFO(m)) return "a pipe";
    if (S_ISCHR(m) || S_ISBLK(m)) return "a device";
    if (S_ISSOCK(m)) return "a socket";
    return "not a plain file";
}

}  // namespace

// An unset or empty variable counts as absent; with neither usable the result is an empty string,
// which callers must handle.
std::string cacheDir() {
    if (const char* x = std::getenv("XDG_CACHE_HOME"); x && *x)
        return std::string(x) + "/tightspot";
    if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.cache/tightspot";
    return {};
}

// Uses the largest unit that divides evenly, so nothing is rounded: 2048 gives "2 KiB", 1536 stays
// "1536 bytes".
std::string sizeText(std::size_t bytes) {
    if (bytes % (1024 * 1024) == 0) return std::to_string(bytes / (1024 * 1024)) + " MiB";
    if (bytes % 1024 == 0) return std::to_string(bytes / 1024) + " KiB";
    return std::to_string(bytes) + " bytes";
}

std::string openFailure(int err) {
    if (err == ELOOP) return "a symbolic link, which is not followed";
    return std::strerror(err);
}

ReadResult readBounded(const std::string& path, const ReadOptions& o) {
    ReadResult r;
    // Non-blocking: opening a pipe with no writer would otherwise wait for ever.
    int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY;
    if (!o.followLinks) flags |= O_NOFOLLOW;
    const int fd = ::open(path.c_str(), flags);
    if (fd < 0) {
        // Saved at once, since later library calls may overwrite errno.
        const int err = errno;
        if (err == ENOENT) {
            r.outcome = ReadResult::Outcome::Missing;
            r.reason = std::strerror(err);
        } else {
            r.reason = openFailure(err);
        }
        return r;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        r.reason = std::string("read error: ") + std::strerror(errno);
        ::close(fd);
        return r;
    }
    if (!S_ISREG(st.st_mode)) {
        r.reason = std::string("not a regular file (") + kindOf(st.st_mode) + ")";
        ::close(fd);
        return r;
    }
    const std::string tooBig = "larger than " + sizeText(o.maxBytes);
    if (static_cast<unsigned long long>(st.st_size) > o.maxBytes) {
        r.reason = tooBig;
        ::close(fd);
        return r;
    }
    // The file may grow while we read; one byte past the cap is enough to tell.
    std::string text(static_cast<std::size_t>(st.st_size) + 1, '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            // A full buffer of maxBytes + 1 proves the file is over the cap; the check after the
            // loop reports it.
            if (text.size() > o.maxBytes) break;
            text.resize(std::min(text.size() * 2, o.maxBytes + 1));
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            r.reason = std::string("read error: ") + std::strerror(errno);
            ::close(fd);
            return r;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (got > o.maxBytes) {
        r.reason = tooBig;
        return r;
    }
    text.resize(got);
    r.outcome = ReadResult::Outcome::Ok;
    r.text = std::move(text);
    return r;
}

// Returns a descriptor the caller must close, or -1 with the cause in `why` when that is not null.
int openPrivate(const std::string& path, int flags, std::string* why) {
    const int fd =
        ::open(path.c_str(), flags | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (fd < 0) {
        if (why) *why = openFailure(errno);
        return -1;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (why) *why = std::string("not a regular file (") + kindOf(st.st_mode) + ")";
        ::close(fd);
        return -1;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // The mode given to open applies only to a newly created file, so an existing 0644 one is
    // narrowed here, if this user owns it.
    if ((st.st_mode & 077) != 0 && st.st_uid == ::geteuid()) ::fchmod(fd, 0600);
    return fd;
}

std::string escapeControls(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    static const char hex[] = "0123456789abcdef";
    for (char ch : text) {
        // Unsigned, so UTF-8 bytes from 0x80 up pass through unchanged instead of comparing as
        // negative.
        const auto c = static_cast<unsigned char>(ch);
        if (c >= 0x20 && c != 0x7f) {
            out.push_back(ch);
            continue;
        }
        out.push_back('\\');
        switch (c) {
            case '\n':
                out.push_back('n');
                break;
            case '\r':
                out.push_back('r');
                break;
            case '\t':
                out.push_back('t');
                break;
            default:
                out.push_back('x');
                // High half first, then low: 0x1b becomes \x1b.
                out.push_back(hex[c >> 4]);
                out.push_back(hex[c & 15]);
        }
    }
    return out;
}

}  // namespace ts::files
