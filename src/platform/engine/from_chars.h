#pragma once
// std::from_chars for double, as the C++ library offers it on the desktop. The browser build's
// library has only the integer overloads; there the same rules (no leading space or '+', no hex
// prefix, "inf"/"nan" accepted, out-of-range reported) are kept on top of strtod.

#include <charconv>
#include <system_error>

#ifdef __EMSCRIPTEN__
#include <cctype>
#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <string>
#endif

namespace ts {

inline std::from_chars_result fromChars(const char* first, const char* last, double& value) {
#ifndef __EMSCRIPTEN__
    return std::from_chars(first, last, value);
#else
    const char* p = first;
    if (p != last && *p == '-') ++p;
    const bool hexPrefix = last - p >= 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
    if (p == last || hexPrefix ||
        !(std::isdigit(static_cast<unsigned char>(*p)) || *p == '.' || *p == 'i' || *p == 'I' ||
          *p == 'n' || *p == 'N'))
        return {first, std::errc::invalid_argument};
    const std::string text(first, last);  // strtod needs the terminator
    char* end = nullptr;
    errno = 0;
    const double d = std::strtod(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
    value = d;
    return {stop, std::errc()};
#endif
}

}  // namespace ts
