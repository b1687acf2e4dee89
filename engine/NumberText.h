#pragma once
// std::from_chars for floating point on every standard library: the browser build's libc++
// lacks those overloads, so there the C library's reader stands in, held to from_chars' rules
// (no leading space or '+', no hex prefix, out-of-range reported and the value left alone).
// Integers need no help: every library has those.
#include <cctype>
#include <cerrno>
#include <charconv>
#include <concepts>
#include <cstdlib>
#include <string>
#include <system_error>
#include <version>

namespace engine {

template <std::floating_point T>
std::from_chars_result FromChars(const char* first, const char* last, T& value,
                                 std::chars_format format = std::chars_format::general) {
#if defined(__cpp_lib_to_chars)
    return std::from_chars(first, last, value, format);
#else
    std::string text(first, last);
    if (text.empty() || text.front() == '+' || std::isspace(static_cast<unsigned char>(text.front())))
        return {first, std::errc::invalid_argument};
    // from_chars reads "0x1p3" as the 0 before the x, and "1e5" in fixed format as the 1.
    if (const auto x = text.find_first_of("xX"); x != std::string::npos) text.resize(x);
    if (format == std::chars_format::fixed)
        if (const auto e = text.find_first_of("eE"); e != std::string::npos) text.resize(e);
    char* end = nullptr;
    errno = 0;
    const long double read = std::strtold(text.c_str(), &end);
    if (end == text.c_str()) return {first, std::errc::invalid_argument};
    const char* stop = first + (end - text.c_str());
    if (errno == ERANGE) return {stop, std::errc::result_out_of_range};
    value = static_cast<T>(read);
    return {stop, std::errc{}};
#endif
}

}  // namespace engine
