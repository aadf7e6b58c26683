// Opening links: only https, and the link reaches the helper as exactly one argument.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/device/device.h"
#include "platform/engine/log.h"

namespace ts::device {
namespace {

using namespace std::chrono_literals;

// A stand-in for xdg-open that writes its argument count and arguments (NUL-separated) to a
// file, so the test sees exactly what the process was given.
struct RecordingHelper {
    // mkdtemp fills in the X's in place, so it needs the writable buffer of tmpl and must run
    // before the two paths are built from dir.
    RecordingHelper() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "ts_links_XXXXXX").string();
        dir = ::mkdtemp(tmpl.data());
        script = dir + "/open-helper";
        record = dir + "/record";
        // The script writes to a .tmp file and renames it when done, so wait() cannot read a
        // half-written record. The unnamed stream closes at the end of this statement, before the
        // script is made executable and run.
        std::ofstream(script) << "#!/bin/sh\n"
                              << "{ printf '%s\\0' \"$#\"; for a in \"$@\"; do printf '%s\\0' "
                                 "\"$a\"; done; } > '"
                              << record << ".tmp'\nmv '" << record << ".tmp' '" << record << "'\n";
        ::chmod(script.c_str(), 0700);
    }
    ~RecordingHelper() {
        // The error_code form keeps a failed removal from throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(dir, ec);
    }
    // The recorded arguments, once the helper has run.
    std::optional<std::vector<std::string>> wait() {
        // The helper is a process of its own, so its record is polled for: at most 400 waits of 5
        // ms, about 2 s. If none has come by then, the caller gets nullopt.
        for (int i = 0; i < 400 && !std::filesystem::exists(record); ++i)
            std::this_thread::sleep_for(5ms);
        std::ifstream in(record, std::ios::binary);
        if (!in) return std::nullopt;
        std::vector<std::string> parts;
        // A NUL ends each part, so spaces, quotes and newlines inside an argument survive, and no
        // empty part follows the last one.
        for (std::string p; std::getline(in, p, '\0');) parts.push_back(p);
        // The same helper serves several links in turn; a record left behind would be taken for
        // the next link's.
        std::filesystem::remove(record);
        return parts;
    }
    std::string dir, script, record;
};

TEST(DeviceLinks, EveryAcceptedLinkIsOneArgumentAndNothingIsRunByAShell) {
    log::setStderrEnabled(false);
    RecordingHelper helper;
    SystemLinkOpener opener(helper.script);
    // Several links below carry a touch command for this path. Were one of them handed to a shell
    // that expanded it, the file would exist at the end.
    const std::string marker = helper.dir + "/pwned";
    const std::vector<std::string> accepted = {
        "https://store.example/store/apps/details?id=com.tightspot.game&hl=en",
        "https://example.test/a b c",
        "https://example.test/\"quoted\"'single'",
        "https://example.test/$(touch " + marker + ")",
        "https://example.test/`touch " + marker + "`",
        "https://example.test/;touch " + marker,
        "HTTPS://example.test/upper",
    };
    for (const auto& url : accepted) {
        SCOPED_TRACE(url);
        ASSERT_TRUE(opener.open(url));
        auto args = helper.wait();
        ASSERT_TRUE(args.has_value());
        // Two parts are the count the script saw and one argument. A link split at its spaces,
        // such as "a b c", would give more.
        ASSERT_EQ(args->size(), 2u);
        EXPECT_EQ((*args)[0], "1");
        EXPECT_EQ((*args)[1], url);
    }
    EXPECT_FALSE(std::filesystem::exists(marker));
    log::setStderrEnabled(true);
}

TEST(DeviceLinks, RefusesWhatIsNotAPlainHttpsLink) {
    log::LogCapture log;
    log::setStderrEnabled(false);
    RecordingLinkOpener opener;
    // Besides other schemes, this covers a leading dash, which a helper could read as an option,
    // control characters inside the link, and https with no host.
    const char* refused[] = {
        "http://example.test/",
        "file:///etc/passwd",
        "javascript:alert(1)",
        "-https://example.test/",
        "--help",
        "https://example.test/\nsecond line",
        "https://example.test/\rcr",
        "https://example.test/\ttab",
        "https://",
        "https:///path-only",
        "",
        "example.test",
    };
    for (const char* url : refused) {
        SCOPED_TRACE(url);
        EXPECT_FALSE(opener.open(url));
    }
    EXPECT_TRUE(opener.opened().empty());
    // One warning per refused link, so a refusal is neither silent nor logged twice.
    EXPECT_EQ(log.countLevel(log::Level::Warning), static_cast<int>(std::size(refused)));
    log::setStderrEnabled(true);
}

TEST(DeviceLinks, AMissingHelperIsAnErrorNotACrash) {
    log::LogCapture log;
    log::setStderrEnabled(false);
    // The link itself is acceptable, so the false result and the single error come from the helper
    // that cannot be started.
    SystemLinkOpener opener("/nonexistent/xdg-open");
    EXPECT_FALSE(opener.open("https://example.test/"));
    EXPECT_EQ(log.countLevel(log::Level::Error), 1);
    log::setStderrEnabled(true);
}

}  // namespace
}  // namespace ts::device
