// SPDX-License-Identifier: BSD-2-Clause
// Making and freeing a handle: its words, its index and the handle itself
// in one map of their own.
#include "lib/handle.hpp"

#include "lib/tuning.hpp"
#include "process/memory.hpp"

#include <new>
#include <sys/mman.h>

namespace zerka::internal {

namespace {

// Where the parts of a handle stand in its one mapping: the words first,
// on the mapping's first page, then the index, then the handle itself.
struct handle_layout {
    std::size_t before_at;
    std::size_t samples_at;
    std::size_t handle_at;
    std::size_t bytes;
    std::uint32_t section_count;
};

constexpr std::size_t cache_line_above(std::size_t bytes)
{
    return (bytes + 63) & ~std::size_t{63};
}

handle_layout layout_for(std::uint32_t word_count, std::size_t words_room)
{
    handle_layout layout{};
    layout.section_count = (word_count + INDEX_SECTION_WORDS - 1) / INDEX_SECTION_WORDS;
    // At most 32 set bits a word, so at most this many samples.
    const std::size_t samples = 32 * std::size_t{word_count} / INDEX_SAMPLE_PRIMES + 2;
    const std::size_t words_bytes = 4 * std::size_t{word_count};
    layout.before_at = cache_line_above(words_room > words_bytes ? words_room : words_bytes);
    layout.samples_at = layout.before_at + 4 * (std::size_t{layout.section_count} + 1);
    layout.handle_at = cache_line_above(layout.samples_at + 4 * samples);
    layout.bytes = layout.handle_at + sizeof(zerka_table);
    return layout;
}

}  // namespace

bool map_handle(std::uint32_t word_count, new_handle& made, std::size_t words_room, bool huge_pages)
{
    const handle_layout layout = layout_for(word_count, words_room);
    void* mapped = huge_pages ? reserve_memory(layout.bytes)
                              : mmap(nullptr, layout.bytes, PROT_READ | PROT_WRITE,
                                     MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == nullptr || mapped == MAP_FAILED)
        return false;
    auto* memory = static_cast<unsigned char*>(mapped);
    auto* table = new (memory + layout.handle_at) zerka_table{};
    made.table = table;
    made.words = reinterpret_cast<std::uint32_t*>(memory);
    auto* before = reinterpret_cast<std::uint32_t*>(memory + layout.before_at);
    made.section_bits = before + 1;
    made.samples = reinterpret_cast<std::uint32_t*>(memory + layout.samples_at);
    table->word_count = word_count;
    table->section_count = layout.section_count;
    table->words = made.words;
    table->before = before;
    table->samples = made.samples;
    table->mapped_bytes = layout.bytes;
    (void)pthread_mutex_init(&table->tuplet_lock, nullptr);
    return true;
}

void finish_index(new_handle& made)
{
    zerka_table& table = *made.table;
    std::uint32_t* const before = made.section_bits - 1;
    // Below the first section the entries stay the map's zeros: a ranged
    // open counts from its range.
    const std::uint32_t first = first_section(table);
    before[first] = 0;
    for (std::uint32_t b = first + 1; b <= table.section_count; ++b)
        before[b] += before[b - 1];
    table.odd_primes = before[table.section_count];
    std::uint32_t section = first;
    std::uint32_t j = 0;
    for (std::uint64_t rank = 1; rank <= table.odd_primes; rank += INDEX_SAMPLE_PRIMES, ++j) {
        while (before[section + 1] < rank)
            ++section;
        made.samples[j] = section;
    }
    made.samples[j] = table.section_count - 1;
    table.sample_count = j;
}

void unmap_handle(zerka_table* table)
{
    free_tuplet_indexes(*table);
    (void)pthread_mutex_destroy(&table->tuplet_lock);
    // The mapping starts with the words.
    (void)munmap(const_cast<std::uint32_t*>(table->words), table->mapped_bytes);
}

}  // namespace zerka::internal
