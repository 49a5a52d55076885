// Fuzzes the readers of the command line's bounds and column count against
// the rules written out plainly (the tests' models): any bytes as the text
// after the program name and after "-p".
#include "cli/command_line.hpp"
#include "tests/support/oracles.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The text as an argument comes: up to its first NUL.
    const std::string text(reinterpret_cast<const char*>(data), size);
    const std::string argument = text.substr(0, text.find('\0'));

    std::uint32_t value = 0;
    std::uint32_t expected = 0;
    const bool accepted = read_bound(argument.c_str(), value);
    if (accepted != zt::model_bound(argument, expected) || (accepted && value != expected))
        std::abort();
    if (parse_cols(argument.c_str()) != zt::model_cols(argument))
        std::abort();
    return 0;
}
