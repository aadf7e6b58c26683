// settings.json is the player's to edit: any text must load or be refused with a reason, and
// every typed read of whatever loaded must fall back rather than throw.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/engine/log.h"
#include "platform/engine/settings.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool quiet = (ts::log::setStderrEnabled(false), true);
    (void)quiet;
    std::string text(reinterpret_cast<const char*>(data), size);
    ts::Settings s;
    std::string why;
    if (!s.loadText(text, "fuzz.json", &why)) {
        if (why.empty()) std::abort();
        return 0;
    }
    if (!s.doc().is_object()) std::abort();
    for (auto it = s.doc().begin(); it != s.doc().end(); ++it) {
        const std::string& k = it.key();
        (void)s.getString(k, "");
        (void)s.getNumber(k, 0);
        (void)s.getInt(k, 0);
        (void)s.getBool(k, false);
    }
    return 0;
}
