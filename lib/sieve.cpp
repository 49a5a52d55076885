// SPDX-License-Identifier: BSD-2-Clause
// A table sieved into a new handle, with no file: the tool's engine sieves
// in the handle's own words, and the same threads then expand the sieve
// into those words, front to back, and count them into the index, a part
// at a time. The handle is then all the memory the table ever takes.
//
// The mod-30 sieve of G groups (32 bytes each) lies at the end of the
// words' room of 15G words (60G bytes): group h at byte 28G + 32h. Group g
// expands into the bytes 60g ... 60g + 59, which lie below its own sieve
// bytes and reach into those of groups up to (60g + 59 - 28G) / 32 only,
// all at or below g: so a part may be expanded once the parts that hold
// the groups it writes over are done, and a group's bytes (each version
// of the expansion's step of groups) are read before their words are
// written. The first parts, which write below 28G, wait
// for none; the last wait for all but a few.
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "lib/tuning.hpp"
#include "process/memory.hpp"
#include "process/threads.hpp"
#include "table/generate/engine.hpp"
#include "table/generate/expand.hpp"
#include "table/layout.hpp"

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <sys/mman.h>

namespace zerka::internal {

namespace {

// Words a thread expands and counts at a time: whole groups of the
// expansion and whole sections of the index, about OPEN_PART_WORDS.
constexpr std::uint32_t PART_UNIT = GROUP_WORDS * INDEX_SECTION_WORDS;
constexpr std::uint32_t SIEVED_PART_WORDS = OPEN_PART_WORDS / PART_UNIT * PART_UNIT;
static_assert(SIEVED_PART_WORDS % GROUP_WORDS == 0 && SIEVED_PART_WORDS % INDEX_SECTION_WORDS == 0,
              "a part starts on a whole group and a whole section");
constexpr std::uint32_t PART_GROUPS = SIEVED_PART_WORDS / GROUP_WORDS;
constexpr std::uint32_t MAX_PARTS = words_of_table(LIMIT) / SIEVED_PART_WORDS + 2;

// Where the sieve of `groups` groups stands in the words' room: at its end.
constexpr std::size_t sieve_offset(std::uint32_t groups)
{
    return std::size_t{groups} * (4 * GROUP_WORDS - MOD30_GROUP_BYTES);
}
static_assert(4 * GROUP_WORDS > MOD30_GROUP_BYTES, "a group's words take more room than its bytes");

// What the engine's threads share once the sieve is done.
struct sieve_into_handle {
    new_handle made;
    std::uint32_t groups;  // the sieve's
    const std::uint8_t* sieve;
    std::uint32_t parts;
    std::atomic<std::uint32_t> next_part{0};
    // The parts done, and how many from the first are all done.
    std::mutex progress_lock;
    std::condition_variable progressed;
    bool done[MAX_PARTS] = {};
    std::uint32_t done_from_start = 0;
};

// The parts from the first that must be done before part p writes: those
// that hold the groups whose bytes its words take.
std::uint32_t parts_before(const sieve_into_handle& use, std::uint32_t p)
{
    const std::size_t end = std::size_t{p + 1} * SIEVED_PART_WORDS * 4;
    const std::size_t offset = sieve_offset(use.groups);
    if (end <= offset)
        return 0;
    const std::size_t last_group = (end - 1 - offset) / MOD30_GROUP_BYTES;
    const auto last_part = static_cast<std::uint32_t>(last_group / PART_GROUPS);
    return last_part < p ? last_part + 1 : p;
}

void no_setup(std::uint32_t, void*) {}

void expand_and_count(std::uint32_t, std::uint32_t, void* context)
{
    auto& use = *static_cast<sieve_into_handle*>(context);
    const std::uint32_t words = use.made.table->word_count;
    const std::uint32_t room_words = use.groups * GROUP_WORDS;
    for (;;) {
        const std::uint32_t part = use.next_part.fetch_add(1, std::memory_order_relaxed);
        if (part >= use.parts)
            return;
        {
            const std::uint32_t needed = parts_before(use, part);
            std::unique_lock<std::mutex> held(use.progress_lock);
            use.progressed.wait(held, [&] { return use.done_from_start >= needed; });
        }
        const std::uint32_t first = part * SIEVED_PART_WORDS;
        const std::uint32_t count =
            room_words - first < SIEVED_PART_WORDS ? room_words - first : SIEVED_PART_WORDS;
        // Whole groups, into the room past the table's last word too.
        expand_words(use.sieve, first, count, use.made.words + first);
        const std::uint32_t table_words = first >= words          ? 0
                                          : words - first < count ? words - first
                                                                  : count;
        count_sections(use.made.words + first, table_words, INDEX_SECTION_WORDS,
                       use.made.section_bits + first / INDEX_SECTION_WORDS);
        const std::lock_guard<std::mutex> held(use.progress_lock);
        use.done[part] = true;
        while (use.done_from_start < use.parts && use.done[use.done_from_start])
            ++use.done_from_start;
        use.progressed.notify_all();
    }
}

}  // namespace

}  // namespace zerka::internal

using namespace zerka::internal;

extern "C" int zerka_sieve(std::uint32_t max, zerka_table** table)
{
    if (table == nullptr || max < 2 || max > LIMIT)
        return EINVAL;
    const std::uint32_t cpus = cpus_to_run_on();
    const std::uint32_t groups = mod30_bytes_for(max | 63u) / MOD30_GROUP_BYTES;
    // The words' room holds the expanded groups, and the sieve's reach past
    // its end.
    const std::size_t room = sieve_offset(groups) + sieve_reach_bytes(max);
    new_handle made{};
    if (!map_handle(words_of_table(max), made, room))
        return errno;
    const std::size_t state_bytes = engine_state_bytes(cpus);
    void* state = reserve_memory(state_bytes);
    if (state == nullptr) {
        const int error = errno;
        unmap_handle(made.table);
        return error;
    }
    auto* sieve = reinterpret_cast<std::uint8_t*>(made.words) + sieve_offset(groups);
    std::uint32_t workers = 0;
    // One thread makes every page of the sieve at once; several each their
    // slabs' pages.
    if (cpus == 1)
        populate_memory(sieve, sieve_reach_bytes(max));
    engine_run* engine = prepare_engine_at(state, sieve, max, cpus, cpus > 1, workers);
    sieve_into_handle use{};
    use.made = made;
    use.groups = groups;
    use.sieve = sieve;
    use.parts = (groups * GROUP_WORDS + SIEVED_PART_WORDS - 1) / SIEVED_PART_WORDS;
    (void)run_engine(*engine, workers, {&no_setup, &expand_and_count, &use});
    finish_engine(*engine);
    (void)munmap(state, state_bytes);
    finish_index(made);
    *table = made.table;
    return 0;
}
