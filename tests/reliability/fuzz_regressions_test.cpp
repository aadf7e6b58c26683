// Inputs the fuzz targets (fuzz/) found crashing, kept as ordinary cases: each must now be
// refused with a reason.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "platform/firebase/transport.h"

namespace ts {
namespace {

TEST(FuzzRegressions, RemoteConfigBodiesWithNumbersOutOfRangeAreRefused) {
    // nlohmann's parser reports these as out_of_range, which escaped the parse_error handler
    // and ended the game from the fetch thread.
    const char* bodies[] = {
        R"({"neg": -40733844674407370955164775e999})",
        R"({"big": 1e999})",
        R"({"ok": 1, "nested": [1e400]})",
    };
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        std::map<std::string, firebase::Value, std::less<>> values{{"kept", firebase::Value(1)}};
        std::string why;
        EXPECT_FALSE(firebase::detail::parseValues(body, values, &why));
        EXPECT_NE(why.find("malformed JSON"), std::string::npos) << why;
        EXPECT_EQ(values.size(), 1u) << "a refused body leaves the last values alone";
    }
}

}  // namespace
}  // namespace ts
