// A fetched remote-config body is outside input: parseValues must accept one JSON object of
// numbers, booleans and texts or refuse it with a reason, and every typed read of an accepted
// value must convert without trapping.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/firebase/transport.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using ts::firebase::Value;
    std::string body(reinterpret_cast<const char*>(data), size);
    std::map<std::string, Value, std::less<>> values;
    std::string why;
    if (!ts::firebase::detail::parseValues(body, values, &why)) {
        if (why.empty() || !values.empty()) std::abort();  // refused bodies leave nothing behind
        return 0;
    }
    for (const auto& [k, v] : values) {
        (void)v.asDouble();
        (void)v.asBool();
        (void)v.asString();
    }
    return 0;
}
