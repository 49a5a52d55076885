// SPDX-License-Identifier: BSD-2-Clause
// Fuzzes the listing against the plain meaning of a table word (bit k of
// word i is the number 64i + 2k + 1) and the rules of its formats: any words
// at any place of the table, with any masks of their ends and any column
// count. Every compiled version gathers, counts and writes one number per
// line; the chosen one lists in columns too, from any column a part may
// start in.
#include "support/oracles.hpp"
#include "table/layout.hpp"
#include "table/list/listing.hpp"
#include "table/list/versions.hpp"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace zerka::internal;

namespace {

std::uint32_t little_endian_word(const std::uint8_t* bytes)
{
    return std::uint32_t{bytes[0]} | std::uint32_t{bytes[1]} << 8 | std::uint32_t{bytes[2]} << 16 |
           std::uint32_t{bytes[3]} << 24;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    constexpr std::size_t HEAD = 8;
    if (size < HEAD + 4)
        return 0;
    // Column counts from -128 to 127: the byte taken as two's complement.
    const std::int32_t cols = data[0] < 128 ? data[0] : data[0] - 256;
    const auto count = static_cast<std::int32_t>((size - HEAD) / 4);
    const std::int32_t top = word_of(LIMIT);
    const auto first = static_cast<std::int32_t>(little_endian_word(data + 1) %
                                                 static_cast<std::uint32_t>(top + 2 - count));
    const std::uint32_t first_mask = 0xFFFFFFFFu << (data[5] % 32);
    const std::uint32_t last_mask = 0xFFFFFFFFu >> (data[6] % 32);
    const std::int32_t split = data[7] % (count + 1);
    const bool two = first == 0 && (data[7] & 0x80) != 0;
    std::vector<std::uint32_t> words(static_cast<std::size_t>(count));
    for (std::int32_t i = 0; i < count; ++i)
        words[static_cast<std::size_t>(i)] =
            little_endian_word(data + HEAD + 4 * static_cast<std::size_t>(i));

    std::vector<std::uint32_t> numbers;
    for (std::int32_t i = 0; i < count; ++i) {
        std::uint32_t bits = words[static_cast<std::size_t>(i)];
        if (i == 0)
            bits &= first_mask;
        if (i == count - 1)
            bits &= last_mask;
        for (std::int32_t k = 0; k < 32; ++k)
            if ((bits & bit_mask[k]) != 0)
                numbers.push_back(number_at(first + i, k));
    }

    const std::string one_per_line = zt::listing_text(0, numbers);
    for (const listing_version& version : LISTING_VERSIONS) {
        if (!runs_here(version))
            continue;
        std::vector<std::uint32_t> gathered(gather_room(static_cast<std::uint32_t>(count)));
        gathered.resize(version.loops.gather_words(words.data(), first, count, first_mask,
                                                   last_mask, gathered.data()));
        if (gathered != numbers)
            std::abort();
        // In two calls, the high part carried from one to the next.
        listing_state state;
        std::vector<char> text(plain_room(static_cast<std::uint32_t>(count)) + 64);
        char* end = version.loops.put_plain_words(words.data(), first, split, first_mask,
                                                  split == count ? last_mask : 0xFFFFFFFFu, state,
                                                  text.data());
        end = version.loops.put_plain_words(words.data() + split, first + split, count - split,
                                            split == 0 ? first_mask : 0xFFFFFFFFu, last_mask, state,
                                            end);
        if (std::string(text.data(), end) != one_per_line)
            std::abort();
        if (version.loops.count_words(words.data(), count, first_mask, last_mask) != numbers.size())
            std::abort();
    }

    // The listing with its column count, batch by batch as the parts go,
    // the part starting in the column that the numbers before it leave.
    const std::int32_t column_before = data[7] & 0x40 ? static_cast<std::int32_t>(data[6] % 9) : 0;
    listing_state state = start_listing(cols, column_before);
    std::vector<char> text(static_cast<std::size_t>(count / BATCH_WORDS + 1) * BATCH_TEXT_BYTES +
                           16);
    std::vector<std::uint32_t> gathered(BATCH_NUMBERS);
    char* out = text.data();
    if (two)
        out = put_two(state, out);
    const auto batch = static_cast<std::int32_t>(BATCH_WORDS);
    for (std::int32_t at = 0; at < count; at += batch) {
        const std::int32_t n = count - at < batch ? count - at : batch;
        out = list_batch(state, out, words.data() + at, first + at, n,
                         at == 0 ? first_mask : 0xFFFFFFFFu,
                         at + n == count ? last_mask : 0xFFFFFFFFu, gathered.data());
    }
    if (count_numbers(words.data(), count, first_mask, last_mask) != numbers.size())
        std::abort();
    if (two)
        numbers.insert(numbers.begin(), 2);
    if (std::string(text.data(), out) != zt::listing_text(cols, numbers, column_before))
        std::abort();
    return 0;
}
