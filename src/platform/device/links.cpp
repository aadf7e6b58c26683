/*
 * Checks links before anything opens them. LinkOpener::open calls the subclass's launch only after
 * the checks pass, so an opener supplies just the starting step.
 */
#include <cctype>

#include "platform/device/device.h"
#include "platform/engine/log.h"

namespace ts::device {

bool isOpenableLink(std::string_view url, std::string* why) {
    auto fail = [&](const char* reason) {
        if (why) *why = reason;
        return false;
    };
    if (url.empty()) return fail("the link is empty");
    for (char c : url) {
        // Where char is signed, the bytes of UTF-8 text are negative and would pass for control
        // characters.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7f) return fail("the link holds a control character");
    }
    // A program given the link as its argument could take a leading '-' for an option.
    if (url.front() == '-') return fail("the link starts with '-'");
    constexpr std::string_view kScheme = "https://";
    if (url.size() < kScheme.size()) return fail("only https:// links are opened");
    for (std::size_t i = 0; i < kScheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(url[i])) != kScheme[i])
            return fail("only https:// links are opened");
    const std::string_view rest = url.substr(kScheme.size());
    const std::size_t hostEnd = rest.find_first_of("/?#");
    if (rest.substr(0, hostEnd).empty()) return fail("the link has no host");
    return true;
}

bool LinkOpener::open(const std::string& url) {
    std::string why;
    if (!isOpenableLink(url, &why)) {
        log::warning("Refused to open a link: {}", why);
        return false;
    }
    return launch(url);
}

bool RecordingLinkOpener::launch(const std::string& url) {
    log::info("Link not opened in this run: {}", url);
    opened_.push_back(url);
    return true;
}

}  // namespace ts::device
