// A table sieved into a new handle, with no file: the tool's engine, whose
// sieve is expanded into the handle's words and counted into its index on
// the same threads, a part at a time.
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "process/memory.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/generate/engine.hpp"
#include "table/generate/expand.hpp"
#include "table/layout.hpp"

#include <atomic>
#include <cerrno>
#include <sys/mman.h>

namespace zerka::internal {

namespace {

// Words a thread expands and counts at a time: whole groups of the
// expansion and whole sections of the index, about OPEN_PART_WORDS.
constexpr std::uint32_t PART_UNIT = GROUP_WORDS * INDEX_SECTION_WORDS;
constexpr std::uint32_t SIEVED_PART_WORDS = OPEN_PART_WORDS / PART_UNIT * PART_UNIT;
static_assert(SIEVED_PART_WORDS % GROUP_WORDS == 0 && SIEVED_PART_WORDS % INDEX_SECTION_WORDS == 0,
              "a part starts on a whole group and a whole section");

// What the engine's threads are given once the sieve is done.
struct sieve_into_handle {
    new_handle made;
    const std::uint8_t* sieve;
    std::uint32_t parts;
    std::atomic<std::uint32_t> next_part{0};
};

void no_setup(std::uint32_t, void*) {}

void expand_and_count(std::uint32_t, std::uint32_t, void* context)
{
    auto& use = *static_cast<sieve_into_handle*>(context);
    const std::uint32_t words = use.made.table->word_count;
    for (;;) {
        const std::uint32_t part = use.next_part.fetch_add(1, std::memory_order_relaxed);
        if (part >= use.parts)
            return;
        const std::uint32_t first = part * SIEVED_PART_WORDS;
        const std::uint32_t count =
            words - first < SIEVED_PART_WORDS ? words - first : SIEVED_PART_WORDS;
        expand_words(use.sieve, first, count, use.made.words + first);
        count_sections(use.made.words + first, count, INDEX_SECTION_WORDS,
                       use.made.section_bits + first / INDEX_SECTION_WORDS);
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
    new_handle made{};
    if (!map_handle(static_cast<std::uint32_t>(word_of(max)) + 1, made))
        return errno;
    // The sieve beside the handle; one thread makes every page at once,
    // several each their slabs' pages.
    const std::size_t engine_bytes = engine_memory_bytes(max, cpus);
    void* memory = reserve_memory(engine_bytes, cpus == 1);
    if (memory == nullptr) {
        const int error = errno;
        unmap_handle(made.table);
        return error;
    }
    std::uint32_t workers = 0;
    engine_run* engine = prepare_engine(memory, max, cpus, cpus > 1, workers);
    sieve_into_handle use{};
    use.made = made;
    use.sieve = engine->sieve.sieve;
    use.parts = (made.table->word_count + SIEVED_PART_WORDS - 1) / SIEVED_PART_WORDS;
    (void)run_engine(*engine, workers, {&no_setup, &expand_and_count, &use});
    finish_engine(*engine);
    (void)munmap(memory, engine_bytes);
    finish_index(made);
    *table = made.table;
    return 0;
}
