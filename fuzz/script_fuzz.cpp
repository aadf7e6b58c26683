// --script files are hand-written: parseScript must refuse bad lines with a line number, never
// crash, and hand back actions in time order.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/script.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    ts::ScriptParse p = ts::parseScript(text);
    if (!p.ok()) {
        if (p.error.find(':') == std::string::npos) std::abort();  // "LINE: reason"
        return 0;
    }
    for (std::size_t i = 1; i < p.actions.size(); ++i)
        if (p.actions[i].at < p.actions[i - 1].at) std::abort();
    return 0;
}
