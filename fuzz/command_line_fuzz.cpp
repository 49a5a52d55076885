// Fuzzes the readers of the command line's bounds and column count against
// the rules written out plainly: any bytes as the text after the program
// name and after "-p".
#include "cli/command_line.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// A bound: a digit first, the digits read in 64 bits and saturated at
// 2^32 - 1, then 2 ... 4,100,000,000.
bool model_bound(const std::string& text, std::uint32_t& value)
{
    if (text.empty() || !is_digit(text[0]))
        return false;
    std::uint64_t v = 0;
    for (std::size_t k = 0; k < text.size() && is_digit(text[k]); ++k) {
        v = v * 10 + static_cast<std::uint64_t>(text[k] - '0');
        if (v > 0xFFFFFFFFu)
            v = 0xFFFFFFFFu;
    }
    value = static_cast<std::uint32_t>(v);
    return v >= 2 && v <= 4100000000u;
}

// A column count: white space, one sign, digits modulo 2^32.
std::int32_t model_cols(const std::string& text)
{
    std::size_t k = 0;
    while (k < text.size() && (text[k] == ' ' || (text[k] >= '\t' && text[k] <= '\r')))
        ++k;
    bool negative = false;
    if (k < text.size() && (text[k] == '+' || text[k] == '-'))
        negative = text[k++] == '-';
    std::uint64_t v = 0;
    for (; k < text.size() && is_digit(text[k]); ++k)
        v = (v * 10 + static_cast<std::uint64_t>(text[k] - '0')) % (std::uint64_t{1} << 32);
    if (negative)
        v = ((std::uint64_t{1} << 32) - v) % (std::uint64_t{1} << 32);
    return static_cast<std::int32_t>(static_cast<std::uint32_t>(v));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The text as an argument comes: up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string argument = text.substr(0, text.find('\0'));

    std::uint32_t value = 0;
    std::uint32_t expected = 0;
    const bool accepted = read_bound(argument.c_str(), value);
    if (accepted != model_bound(argument, expected) || (accepted && value != expected))
        std::abort();
    if (parse_cols(argument.c_str()) != model_cols(argument))
        std::abort();
    return 0;
}
