// SPDX-License-Identifier: BSD-2-Clause
// The range sieve over the threads: each window in phases that all threads
// share, a barrier between them.
//
//   1. The large primes' multiples in the window, sorted into buckets by
//      segment: each thread takes blocks of large primes, finds each one's
//      first multiple in the window (a division) and steps on to the
//      window's end, into buckets of its own.
//   2. The slabs, each thread one at a time: the presieve, the engine's
//      primes, then segment by segment the medium primes (from places each
//      thread keeps for its slab) and every thread's bucket of the segment.
//   3. Where the buckets could not take all the large primes' multiples at
//      once, further rounds of 1 and then of the buckets alone.
//   4. The count of each slab, and the window to the consumer.
//
// Every byte of a window is written by the one thread that sieves its slab,
// and a slab's bytes are the same whatever the thread, the slab or the
// window they fall in, so the answers are the same on any count of threads.
#include "table/range/range_sieve.hpp"

#include "process/memory.hpp"
#include "process/natural_log.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/generate/crossing.hpp"
#include "table/generate/mod30.hpp"
#include "table/generate/presieve.hpp"
#include "table/generate/sieve.hpp"
#include "table/generate/wheel.hpp"
#include "table/range/primality.hpp"
#include "table/range/tuning.hpp"

#include <sys/mman.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <new>

namespace zerka::internal {

namespace {

// The engine's sieving primes, all of them up to MAX_ROOT, made at build
// time: a window admits each once its square is reached, so one table
// serves every range.
struct engine_primes {
    sieving_primes primes;
    std::uint32_t small_end[PRIME_CLASSES];
};
constexpr engine_primes make_engine_primes()
{
    engine_primes e{};
    find_sieving_primes(e.primes, MAX_ROOT);
    find_small_ends(e.primes, e.small_end);
    return e;
}
constexpr engine_primes ENGINE = make_engine_primes();

constexpr std::uint32_t SEGMENT_SHIFT = 18;
#ifndef MEDIUM_SEGMENTS
#define MEDIUM_SEGMENTS 8
#endif
static_assert(std::uint32_t{1} << SEGMENT_SHIFT == SEGMENT_BYTES,
              "a segment is 2^SEGMENT_SHIFT bytes");

// A bucket's entry: a byte of the segment and the bit's index, 3 bits.
static_assert(SEGMENT_SHIFT + 3 <= 32, "a bucket's entry fits 32 bits");

// The most bytes a stream takes at a time: each chunk costs its primes'
// first multiples.
constexpr std::uint64_t MAX_CHUNK_BYTES = std::uint64_t{1} << 30;

// The most blocks of large primes of a window.
constexpr std::uint32_t MAX_BLOCKS = 4096;

// The most runs of a window: one a segment.
constexpr std::uint32_t MAX_RUNS = RANGE_WINDOW_BYTES / SEGMENT_BYTES + 1;

// The large primes' blocks: whole mod-30 bytes, of at most
// PRIME_BLOCK_NUMBERS and at least 2^16 numbers.
constexpr std::uint32_t PRIME_BLOCK_BYTES = PRIME_BLOCK_NUMBERS / 30;
constexpr std::uint32_t MIN_BLOCK_BYTES = (1u << 16) / 30;

// The medium primes lie above the engine's.
static_assert(MID_PRIME_LIMIT > MAX_ROOT && MID_PRIME_LIMIT / 30 <= PRIME_BLOCK_BYTES,
              "the medium primes are sieved as one block");

constexpr bool prime_to_30(std::uint32_t n)
{
    return n % 2 != 0 && n % 3 != 0 && n % 5 != 0;
}

// The wheel seen from a multiplier q: for q mod 30, how far the next q
// prime to 30 is, and its place j: q + by = RESIDUES[j] mod 30.
struct advance_table {
    std::uint8_t by[30];
    std::uint8_t place[30];
    std::uint8_t carry[30];  // 1 where q + by is in the next 30
};
constexpr advance_table make_advance_table()
{
    advance_table t{};
    for (std::uint32_t r = 0; r < 30; ++r) {
        std::uint32_t by = 0;
        while (!prime_to_30(r + by))
            ++by;
        t.by[r] = static_cast<std::uint8_t>(by);
        t.place[r] = static_cast<std::uint8_t>(residue_index((r + by) % 30));
        t.carry[r] = static_cast<std::uint8_t>((r + by) / 30);
    }
    return t;
}
constexpr advance_table ADVANCE = make_advance_table();

// For class c and place j: the bit of the multiple p*q (q = RESIDUES[j] mod
// 30) in its byte.
struct bit_table {
    std::uint8_t of[8][8];
};
constexpr bit_table make_bit_table()
{
    bit_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        for (std::uint32_t j = 0; j < 8; ++j)
            t.of[c][j] = static_cast<std::uint8_t>(residue_index(RESIDUES[c] * RESIDUES[j] % 30));
    return t;
}
constexpr bit_table BIT = make_bit_table();

// For class c and place j: RESIDUES[c] * RESIDUES[j] / 30, the carry of the
// byte of p*q: with p = 30a + RESIDUES[c] and q = 30b + RESIDUES[j], p*q lies
// in byte p*b + a*RESIDUES[j] + this.
struct product_table {
    std::uint8_t carry[8][8];
};
constexpr product_table make_product_table()
{
    product_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        for (std::uint32_t j = 0; j < 8; ++j)
            t.carry[c][j] = static_cast<std::uint8_t>(RESIDUES[c] * RESIDUES[j] / 30);
    return t;
}
constexpr product_table PRODUCT = make_product_table();

// The numbers of the 64 bits of 8 mod-30 bytes, from the first byte's 30k.
struct chunk_table {
    std::uint8_t offset[64];
};
constexpr chunk_table make_chunk_table()
{
    chunk_table t{};
    for (std::uint32_t b = 0; b < 64; ++b)
        t.offset[b] = static_cast<std::uint8_t>(30 * (b / 8) + RESIDUES[b % 8]);
    return t;
}
constexpr chunk_table CHUNK = make_chunk_table();

// Waits for every worker: the last one to come lets all of them go on, and
// first starts the tickets of the next phase's slabs. A waiting worker
// sleeps.
struct meeting {
    std::mutex lock;
    std::condition_variable passed;
    std::uint32_t workers = 1;
    std::uint32_t waiting = 0;
    std::atomic<std::uint64_t> round{0};
};

// Where a thread stands in its block of large primes, across the rounds of
// a window: the block, and the place of the next prime in it.
struct block_cursor {
    bool taken = false;
    std::uint64_t first = 0;  // the block's numbers: first ... last
    std::uint64_t last = 0;
    bool sieved = false;     // its primes are the thread's sieved bytes, not table words
    std::uint64_t base = 0;  // of sieved bytes: the byte of the whole sieve of the first
    // Read 64 bits at a time: two table words, or 8 sieved bytes.
    std::uint64_t at = 0;    // the pair of words (table) or bytes (sieved) being read
    std::uint64_t end = 0;   // the pair past the block's
    std::uint64_t bits = 0;  // the bits of `at` not yet read
};

// A thread's own memory and state.
struct range_thread {
    std::uint32_t* next_laps;    // the engine's places, MAX_SIEVING_PRIMES
    std::uint32_t* medium_laps;  // medium_room: each medium prime's next lap in its slab
    std::uint8_t* block;         // block_room + 1 + MAX_ROOT bytes: a block sieved
    std::uint32_t* buckets;      // segment s: bucket_room entries from s * bucket_room
    std::uint32_t* bucket_fill;  // per segment
    std::uint32_t fullest;       // the most entries of any bucket this round
    block_cursor cursor;
    std::uint64_t counted;  // this window's count so far
};

// One call's state, as its threads share it.
struct range_run {
    std::uint64_t lo;
    std::uint64_t hi;
    range_primes_source source;
    std::uint64_t table_end;  // the numbers below it are the source's: 64 * word_count
    range_consumer consumer;
    bool count_in_slabs;  // the consumer's count reads no byte past a slab's
    std::uint32_t window_room;
    std::uint32_t slab_bytes;  // whole segments
    std::uint32_t block_room;  // bytes of a block of large primes sieved
    std::uint32_t workers = 1;
    meeting meet;

    std::uint8_t* window;  // window_room + 1 + MAX_ROOT bytes
    std::uint32_t segment_room;
    std::uint32_t bucket_room;  // entries a bucket holds; 0 where no prime is large
    // The medium primes by class, ascending within each: class c's from
    // medium_first[c] to before medium_first[c + 1].
    std::uint32_t* medium;
    std::uint32_t medium_first[PRIME_CLASSES + 1];
    range_thread thread[MAX_WORKERS];

    // The window at work, set by worker 0 between the phases.
    std::uint64_t base;
    std::uint32_t count;   // the window's own bytes
    std::uint32_t sieved;  // its bytes sieved: count, and the next window's first
    // The medium primes up to the window's root: of class c, those before
    // medium_end[c].
    std::uint32_t medium_end[PRIME_CLASSES];
    // The window's runs, the bytes a worker takes at a time and sieves a slab
    // after another: run r is the bytes run_start[r] ... run_start[r + 1] - 1.
    std::uint32_t runs;
    std::uint32_t run_start[MAX_RUNS + 1];
    std::uint32_t large_root;  // the large primes are those up to it
    // Their blocks: block b is the whole sieve's bytes block_start[b] ...
    // block_start[b + 1] - 1.
    std::uint32_t blocks;
    std::uint64_t block_start[MAX_BLOCKS + 1];
    bool stop = false;
    std::atomic<std::uint32_t> next_slab{0};
    std::atomic<std::uint32_t> next_block{0};
};

// Crosses off every thread's bucketed multiples of the segment whose bytes
// start at `first`.
void cross_buckets(const range_run& run, std::uint8_t* sieve, std::uint32_t first)
{
    std::uint8_t* const bytes = sieve + first;
    const std::uint32_t segment = first >> SEGMENT_SHIFT;
    for (std::uint32_t w = 0; w < run.workers; ++w) {
        const range_thread& t = run.thread[w];
        const std::uint32_t* entry = t.buckets + std::size_t{segment} * run.bucket_room;
        const std::uint32_t* const end = entry + t.bucket_fill[segment];
        for (; entry < end; ++entry)
            bytes[*entry >> 3] &= static_cast<std::uint8_t>(~(1u << (*entry & 7)));
    }
}

void cross_segment_buckets(std::uint8_t* sieve, std::uint32_t first, std::uint32_t, void* context)
{
    cross_buckets(*static_cast<const range_run*>(context), sieve, first);
}

// Crosses off the medium primes' multiples (those before medium_end[c]) in
// the slab start ... end - 1 of a sieve whose byte 0 is the whole sieve's
// byte `base`, once the slab is preset: their laps are longer than a
// segment, so they cross the slab whole, from the L2 cache it fits.
void cross_medium(const range_run& run, range_thread& t, std::uint8_t* sieve, std::uint64_t base,
                  std::uint32_t start, std::uint32_t end, const std::uint32_t* medium_end,
                  bool continues)
{
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        const std::uint32_t first = run.medium_first[c];
        const std::uint32_t count = medium_end[c] - first;
        if (count == 0)
            continue;
        if (continues)
            continue_prime_laps(c, run.medium + first, count, sieve, base, start, end,
                                t.medium_laps + first);
        else
            start_prime_laps(c, run.medium + first, count, sieve, base, start, end,
                             t.medium_laps + first);
        cross_prime_laps(c, run.medium + first, count, sieve, end, t.medium_laps + first);
    }
}

// The medium primes up to `root`: of each class, those before the first
// above it.
void find_medium_ends(const range_run& run, std::uint32_t root, std::uint32_t* medium_end)
{
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c) {
        std::uint32_t low = run.medium_first[c];
        std::uint32_t high = run.medium_first[c + 1];
        while (low < high) {
            const std::uint32_t middle = low + (high - low) / 2;
            if (run.medium[middle] <= root)
                low = middle + 1;
            else
                high = middle;
        }
        medium_end[c] = low;
    }
}

// The last number of `bytes` bytes from the whole sieve's byte `base`.
std::uint64_t last_number(std::uint64_t base, std::uint32_t bytes)
{
    return base + bytes - 1 >= LAST_RANGE_BYTE ? UINT64_MAX : 30 * (base + bytes) - 1;
}

// Sieves `bytes` bytes into `sieve` from the whole sieve's byte `base`,
// whose numbers need the primes up to MID_PRIME_LIMIT at most, on the
// calling thread: a block of large primes, or the medium primes themselves.
void sieve_block(range_run& run, range_thread& t, std::uint8_t* sieve, std::uint64_t base,
                 std::uint32_t bytes)
{
    std::uint32_t medium_end[PRIME_CLASSES];
    find_medium_ends(run, integer_root(last_number(base, bytes)), medium_end);
    sieve_slab_at(ENGINE.primes, ENGINE.small_end, sieve, base, 0, bytes, t.next_laps);
    cross_medium(run, t, sieve, base, 0, bytes, medium_end, false);
}

// Table words 2k and 2k + 1 as one 64-bit value, word 2k low; past the
// table's words, none.
inline std::uint64_t table_pair(const range_run& run, std::uint64_t k)
{
    const std::uint32_t* const words = run.source.words;
    const std::uint64_t count = run.source.word_count;
    const std::uint64_t low = 2 * k < count ? words[2 * k] : 0;
    const std::uint64_t high = 2 * k + 1 < count ? words[2 * k + 1] : 0;
    return low | high << 32;
}

// Calls take(p) for each prime p of the cursor's block (odd, above 5) from
// where it stands, while take returns true; false once take refuses one,
// the cursor then standing past it.
template <typename Take> bool read_primes(const range_run& run, range_thread& t, Take take)
{
    // The cursor in locals while it is read: the stores of `take` could
    // otherwise be its.
    block_cursor& cursor = t.cursor;
    const std::uint64_t first = cursor.first;
    const std::uint64_t last = cursor.last;
    const std::uint64_t end = cursor.end;
    std::uint64_t at = cursor.at;
    std::uint64_t bits = cursor.bits;
    bool finished = true;
    if (cursor.sieved) {
        const std::uint8_t* const bytes = t.block;
        for (;;) {
            const std::uint64_t number = 30 * (cursor.base + 8 * at);
            while (bits != 0) {
                const std::uint64_t p = number + CHUNK.offset[__builtin_ctzll(bits)];
                if (p > last)
                    goto done;
                bits &= bits - 1;
                if (p >= first && !take(static_cast<std::uint32_t>(p))) {
                    finished = false;
                    goto done;
                }
            }
            if (++at >= end)
                goto done;
            bits = load_mod30_bytes(bytes + 8 * at);
        }
    } else {
        for (;;) {
            const std::uint64_t number = 128 * at + 1;
            while (bits != 0) {
                const std::uint64_t p =
                    number + 2 * static_cast<std::uint64_t>(__builtin_ctzll(bits));
                if (p > last)
                    goto done;
                bits &= bits - 1;
                if (p >= first && !take(static_cast<std::uint32_t>(p))) {
                    finished = false;
                    goto done;
                }
            }
            if (++at >= end)
                goto done;
            bits = table_pair(run, at);
        }
    }
done:
    cursor.at = at;
    cursor.bits = bits;
    return finished;
}

// Sets the thread's cursor on the large primes up to `root` of the whole
// sieve's bytes first ... end - 1: the table's words where the table holds
// every one of them (its words past its end read as 0), else the bytes
// sieved in the thread's block memory, which the layout gives a run whose
// root the table does not reach.
void aim_cursor(range_run& run, range_thread& t, std::uint64_t first, std::uint64_t end,
                std::uint64_t root)
{
    block_cursor& cursor = t.cursor;
    cursor.first = 30 * first > MID_PRIME_LIMIT ? 30 * first : std::uint64_t{MID_PRIME_LIMIT} + 1;
    cursor.last = 30 * end - 1 < root ? 30 * end - 1 : root;
    if (cursor.last < run.table_end) {
        cursor.sieved = false;
        cursor.at = 30 * first / 128;
        cursor.end = (30 * end + 127) / 128;
        cursor.bits = table_pair(run, cursor.at);
    } else {
        const auto bytes = static_cast<std::uint32_t>(end - first);
        sieve_block(run, t, t.block, first, bytes);
        cursor.sieved = true;
        cursor.base = first;
        cursor.at = 0;
        cursor.end = (bytes + 7) / 8;
        cursor.bits = load_mod30_bytes(t.block);
    }
}

// Takes block `block` of the large primes.
void open_block(range_run& run, range_thread& t, std::uint32_t block)
{
    t.cursor.taken = true;
    aim_cursor(run, t, run.block_start[block], run.block_start[block + 1], run.large_root);
}

// The large primes that a thread buckets at a time: their first
// multiples are found in one loop, without a branch, then bucketed.
constexpr std::uint32_t LARGE_BATCH = 64;

// ceil(n / p) for a large prime p, whose quotients stay below 2^44: the
// double quotient is within one of the true one, and is corrected.
inline std::uint64_t quotient_up(std::uint64_t n, std::uint32_t p)
{
    // Through signed conversions, which are single instructions: n / 2 and
    // q fit 63 bits.
    const double half = static_cast<double>(static_cast<std::int64_t>(n >> 1));
    auto q = static_cast<std::uint64_t>(static_cast<std::int64_t>(2 * half / p));
    const std::uint64_t product = q * p;
    if (product > n)
        --q;
    else if (n - product >= p)
        ++q;
    return q * p < n ? q + 1 : q;
}
static_assert(UINT64_MAX / MID_PRIME_LIMIT < std::uint64_t{1} << 44,
              "a large prime's quotients stay below 2^44");

// The first multiple p*q >= `from` of a large prime p, q >= p and prime to
// 30: its byte of the whole sieve, and q's place on the wheel.
struct first_multiple {
    std::uint64_t byte;
    std::uint32_t place;
};
inline first_multiple first_multiple_of(std::uint32_t p, std::uint64_t from)
{
    std::uint64_t q = quotient_up(from, p);
    q = q < p ? p : q;
    std::uint64_t b = q / 30;
    const auto r = static_cast<std::uint32_t>(q - 30 * b);
    b += ADVANCE.carry[r];
    const std::uint32_t j = ADVANCE.place[r];
    const std::uint32_t c = CLASS.of[p % 30];
    return {std::uint64_t{p} * b + std::uint64_t{p / 30} * RESIDUES[j] + PRODUCT.carry[c][j], j};
}

// Puts a batch of large primes' multiples in the window into the thread's
// buckets by segment; each bucket has room for LARGE_BATCH times the most
// multiples of the smallest of them that a segment may hold. A prime of at
// least half the window's numbers has one multiple in it at most: it goes
// into its bucket without a branch.
void bucket_batch(const range_run& run, range_thread& t, const std::uint32_t* prime,
                  std::uint32_t count)
{
    const std::uint64_t from = 30 * run.base;
    std::uint64_t byte[LARGE_BATCH];
    std::uint8_t place[LARGE_BATCH];
    for (std::uint32_t i = 0; i < count; ++i) {
        const first_multiple m = first_multiple_of(prime[i], from);
        byte[i] = m.byte - run.base;
        place[i] = static_cast<std::uint8_t>(m.place);
    }
    const std::uint32_t sieved = run.sieved;
    const std::uint32_t room = run.bucket_room;
    std::uint32_t* const buckets = t.buckets;
    std::uint32_t* const fills = t.bucket_fill;
    std::uint32_t fullest = t.fullest;
    const auto put = [&](std::uint32_t segment, std::uint32_t entry) {
        const std::uint32_t fill = fills[segment];
        buckets[segment * room + fill] = entry;
        fills[segment] = fill + 1;
        fullest = fill + 1 > fullest ? fill + 1 : fullest;
    };
    const std::uint64_t lone = std::uint64_t{15} * sieved;  // half the window's numbers
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t p = prime[i];
        const std::uint32_t c = CLASS.of[p % 30];
        std::uint32_t j = place[i];
        if (p >= lone) {
            // Out of the window, the entry is written past bucket 0's and
            // left uncounted.
            const bool in = byte[i] < sieved;
            const auto at = static_cast<std::uint32_t>(in ? byte[i] : 0);
            const std::uint32_t segment = at >> SEGMENT_SHIFT;
            const std::uint32_t fill = fills[segment];
            buckets[segment * room + fill] = (at & (SEGMENT_BYTES - 1)) << 3 | BIT.of[c][j];
            fills[segment] = fill + (in ? 1 : 0);
            fullest = fill + 1 > fullest ? fill + 1 : fullest;
            continue;
        }
        if (byte[i] >= sieved)
            continue;
        auto at = static_cast<std::uint32_t>(byte[i]);
        const std::uint32_t a = p / 30;
        do {
            put(at >> SEGMENT_SHIFT, (at & (SEGMENT_BYTES - 1)) << 3 | BIT.of[c][j]);
            at += a * GAP[j] + WHEEL.carry[c][j];
            j = (j + 1) & 7;
        } while (at < sieved);
    }
    t.fullest = fullest;
}

// The most multiples prime to 30 of a prime of at least p in a segment:
// they lie at least 2p apart.
std::uint32_t segment_hits(std::uint64_t p)
{
    return static_cast<std::uint32_t>(std::uint64_t{30} * SEGMENT_BYTES / (2 * p) + 1);
}

constexpr std::uint32_t MIN_BUCKET_ROOM = 1024;
static_assert(4 * LARGE_BATCH * ((30 * SEGMENT_BYTES) / (2 * MID_PRIME_LIMIT) + 1) <=
                  MIN_BUCKET_ROOM,
              "a bucket takes four batches of large primes at least");

// The thread's share of a round of the large primes: blocks, a batch of
// primes at a time, until none is left or the buckets may not take another
// batch (the block then stays taken, for the next round).
void bucket_large_primes(range_run& run, range_thread& t)
{
    block_cursor& cursor = t.cursor;
    std::uint32_t batch[LARGE_BATCH];
    for (;;) {
        if (!cursor.taken) {
            const std::uint32_t block = run.next_block.fetch_add(1, std::memory_order_relaxed);
            if (block >= run.blocks)
                return;
            open_block(run, t, block);
        }
        const std::uint32_t margin = LARGE_BATCH * segment_hits(cursor.first);
        for (;;) {
            if (t.fullest + margin > run.bucket_room)
                return;
            std::uint32_t count = 0;
            const bool done = read_primes(run, t, [&batch, &count](std::uint32_t p) {
                batch[count++] = p;
                return count < LARGE_BATCH;
            });
            bucket_batch(run, t, batch, count);
            if (done)
                break;
        }
        cursor.taken = false;
    }
}

// Whether large primes are left for another round of this window: the
// same answer on every worker once they have met.
bool large_primes_left(const range_run& run)
{
    if (run.next_block.load(std::memory_order_relaxed) < run.blocks)
        return true;
    for (std::uint32_t w = 0; w < run.workers; ++w)
        if (run.thread[w].cursor.taken)
            return true;
    return false;
}

void empty_buckets(const range_run& run, range_thread& t)
{
    for (std::uint32_t s = 0; s < run.segment_room; ++s)
        t.bucket_fill[s] = 0;
    t.fullest = 0;
}

// Run r's bytes of the window.
struct slab_bytes {
    std::uint32_t start;
    std::uint32_t end;
};
slab_bytes run_of(const range_run& run, std::uint32_t r)
{
    return {run.run_start[r], run.run_start[r + 1]};
}

range_window window_of(const range_run& run)
{
    return {run.window, run.base, run.count, run.lo, run.hi};
}

// The count of a run's own bytes of the window.
std::uint64_t count_slab(const range_run& run, slab_bytes slab)
{
    const std::uint32_t end = slab.end < run.count ? slab.end : run.count;
    if (run.consumer.count_part == nullptr || slab.start >= end)
        return 0;
    return run.consumer.count_part(window_of(run), slab.start, end, run.consumer.context);
}

// Cuts the window into even runs for the workers, RUN_SHARES a worker, of
// whole segments.
void plan_runs(range_run& run)
{
    std::uint32_t count = 0;
    run.run_start[0] = 0;
    const std::uint32_t even =
        run.sieved / (RUN_SHARES * run.workers) / SEGMENT_BYTES * SEGMENT_BYTES;
    for (std::uint32_t at = 0; at < run.sieved;) {
        const std::uint32_t left = run.sieved - at;
        std::uint32_t bytes = even;
        bytes = bytes < SEGMENT_BYTES   ? SEGMENT_BYTES
                : bytes > MAX_RUN_BYTES ? MAX_RUN_BYTES
                                        : bytes;
        at = left <= bytes ? run.sieved : at + bytes;
        run.run_start[++count] = at;
    }
    run.runs = count;
}

// Cuts the large primes of the window, those up to large_root, into blocks
// of about the same work, handed out from the least primes on: each block's
// multiples in the window half what a thread's buckets take in a round at
// most (the least primes hit the window most often), and its primes, each a
// division, a fourth of a thread's share at most; within the bytes of a
// block's memory.
void plan_blocks(range_run& run)
{
    run.blocks = 0;
    if (run.large_root <= MID_PRIME_LIMIT)
        return;
    const double hits_most = 0.5 * run.bucket_room * run.segment_room;
    const double multiples = 8.0 * run.sieved;  // a prime p hits the window this / p times
    const double root = run.large_root;
    const double primes_most = (root / natural_log(root)) / (4.0 * run.workers);
    const std::uint64_t last = run.large_root / 30 + 1;
    std::uint64_t at = (std::uint64_t{MID_PRIME_LIMIT} + 1) / 30;
    while (at < last && run.blocks < MAX_BLOCKS) {
        const double x = 30.0 * static_cast<double>(at);
        const double log = natural_log(x);
        double numbers = hits_most * x * log / multiples;
        numbers = numbers < primes_most * log ? numbers : primes_most * log;
        auto bytes = static_cast<std::uint64_t>(numbers / 30);
        bytes = bytes < MIN_BLOCK_BYTES  ? MIN_BLOCK_BYTES
                : bytes > run.block_room ? run.block_room
                                         : bytes;
        run.block_start[run.blocks++] = at;
        at = last - at <= bytes || run.blocks == MAX_BLOCKS ? last : at + bytes;
    }
    run.block_start[run.blocks] = last;
}

// Readies the window of `count` bytes from the whole sieve's byte `base`.
void set_window(range_run& run, std::uint64_t base, std::uint32_t count)
{
    run.base = base;
    run.count = count;
    run.sieved = base + count <= LAST_RANGE_BYTE ? count + 1 : count;
    std::uint64_t last = last_number(base, run.sieved);
    if (last > run.hi)
        last = run.hi;
    const std::uint32_t root = integer_root(last);
    find_medium_ends(run, root, run.medium_end);
    plan_runs(run);
    run.large_root = root;
    plan_blocks(run);
    run.next_block.store(0, std::memory_order_relaxed);
}

void meet(range_run& run)
{
    meeting& m = run.meet;
    std::unique_lock<std::mutex> held(m.lock);
    const std::uint64_t round = m.round.load(std::memory_order_relaxed);
    if (++m.waiting == m.workers) {
        m.waiting = 0;
        run.next_slab.store(0, std::memory_order_relaxed);
        m.round.store(round + 1, std::memory_order_release);
        m.passed.notify_all();
        return;
    }
    m.passed.wait(held, [&m, round] { return m.round.load(std::memory_order_relaxed) != round; });
}

// Sieves the runs a worker takes, a slab of up to slab_bytes at a
// time, each with the medium primes and the buckets, counting each where
// the count needs no other slab's bytes.
void sieve_slabs(range_run& run, range_thread& t, bool count_now)
{
    const segment_crossing buckets{&cross_segment_buckets, &run};
    for (;;) {
        const std::uint32_t r = run.next_slab.fetch_add(1, std::memory_order_relaxed);
        if (r >= run.runs)
            return;
        const slab_bytes bytes = run_of(run, r);
        const std::uint32_t slab = run.slab_bytes;
        for (std::uint32_t start = bytes.start; start < bytes.end; start += slab) {
            const std::uint32_t end = bytes.end - start < slab ? bytes.end : start + slab;
            const bool continues = start != bytes.start;
            sieve_slab_at(ENGINE.primes, ENGINE.small_end, run.window, run.base, start, end,
                          t.next_laps, run.bucket_room != 0 ? &buckets : nullptr, continues);
            cross_medium(run, t, run.window, run.base, start, end, run.medium_end, continues);
        }
        if (count_now)
            t.counted += count_slab(run, bytes);
    }
}

// A later round's buckets, crossed run by run.
void cross_round(range_run& run)
{
    for (;;) {
        const std::uint32_t r = run.next_slab.fetch_add(1, std::memory_order_relaxed);
        if (r >= run.runs)
            return;
        const slab_bytes bytes = run_of(run, r);
        for (std::uint32_t first = bytes.start; first < bytes.end; first += SEGMENT_BYTES) {
            // The segment read in order first: its lines come in as a
            // stream, where the multiples would miss the cache one by one.
            const std::uint32_t end =
                bytes.end - first < SEGMENT_BYTES ? bytes.end : first + SEGMENT_BYTES;
            for (std::uint32_t line = first; line < end; line += 64)
                __builtin_prefetch(run.window + line, 1);
            cross_buckets(run, run.window, first);
        }
    }
}

void count_slabs(range_run& run, range_thread& t)
{
    for (;;) {
        const std::uint32_t r = run.next_slab.fetch_add(1, std::memory_order_relaxed);
        if (r >= run.runs)
            return;
        t.counted += count_slab(run, run_of(run, r));
    }
}

// Worker 0, between windows: the window to the consumer, then the next.
void take_window(range_run& run)
{
    std::uint64_t total = 0;
    for (std::uint32_t w = 0; w < run.workers; ++w)
        total += run.thread[w].counted;
    const bool last = run.base + run.count > run.hi / 30;
    run.stop = !run.consumer.take_window(window_of(run), total, run.consumer.context) || last;
    if (!run.stop) {
        const std::uint64_t base = run.base + run.count;
        const std::uint64_t left = run.hi / 30 - base + 1;
        set_window(run, base,
                   left < run.window_room ? static_cast<std::uint32_t>(left) : run.window_room);
    }
}

void sieve_windows(std::uint32_t index, std::uint32_t, void* context)
{
    range_run& run = *static_cast<range_run*>(context);
    range_thread& t = run.thread[index];
    for (;;) {
        t.counted = 0;
        if (run.blocks != 0)
            bucket_large_primes(run, t);
        meet(run);
        bool more = run.blocks != 0 && large_primes_left(run);
        const bool count_now = !more && run.count_in_slabs;
        sieve_slabs(run, t, count_now);
        meet(run);
        while (more) {
            empty_buckets(run, t);
            bucket_large_primes(run, t);
            meet(run);
            more = large_primes_left(run);
            cross_round(run);
            meet(run);
        }
        if (!count_now) {
            count_slabs(run, t);
            meet(run);
        }
        if (index == 0)
            take_window(run);
        empty_buckets(run, t);
        meet(run);
        if (run.stop)
            return;
    }
}

void start_workers(std::uint32_t workers, void* context)
{
    range_run& run = *static_cast<range_run*>(context);
    run.workers = workers;
    run.meet.workers = workers;
    plan_runs(run);
    plan_blocks(run);
}

// The memory of a call, in the order it is laid out.
struct range_layout {
    std::size_t run;
    std::size_t window;
    std::size_t medium;
    std::size_t next_laps;
    std::size_t medium_laps;
    std::size_t block;
    std::size_t buckets;
    std::size_t bucket_fill;
    std::uint32_t threads;
    std::uint32_t window_room;
    std::uint32_t medium_room;
    std::uint32_t block_room;
    std::uint32_t segment_room;
    std::uint32_t bucket_room;
    std::size_t total;
};

std::size_t round_up(std::size_t bytes)
{
    return (bytes + 63) / 64 * 64;
}

range_layout layout_for(std::uint64_t lo, std::uint64_t hi, std::uint64_t table_end,
                        const range_plan& plan, bool streams)
{
    range_layout l{};
    const std::uint32_t threads = plan.threads;
    std::uint32_t window_bytes = plan.window_bytes < 1 ? 1 : plan.window_bytes;
    l.threads = threads < 1 ? 1 : threads > MAX_WORKERS ? MAX_WORKERS : threads;
    const std::uint64_t range_bytes = hi / 30 - lo / 30 + 1;
    if (window_bytes > RANGE_WINDOW_BYTES)
        window_bytes = RANGE_WINDOW_BYTES;
    l.window_room =
        range_bytes < window_bytes ? static_cast<std::uint32_t>(range_bytes) : window_bytes;
    const std::uint32_t root = integer_root(hi);
    const std::uint32_t medium_top = root < MID_PRIME_LIMIT ? root : MID_PRIME_LIMIT;
    // pi(x) < 1.25506 x / ln x for x > 1 (Rosser and Schoenfeld).
    const auto x = static_cast<double>(medium_top);
    l.medium_room =
        root > MAX_ROOT ? static_cast<std::uint32_t>(1.25506 * x / natural_log(x)) + 1 : 0;
    const bool sieves_primes = root > MAX_ROOT && std::uint64_t{root} >= table_end;
    // Blocks of large primes four a thread at least, so that all of them
    // serve; the first medium primes' block needs room too.
    const std::uint32_t large_bytes =
        root > MID_PRIME_LIMIT ? root / 30 - MID_PRIME_LIMIT / 30 + 1 : 0;
    std::uint32_t block_room = large_bytes / (4 * l.threads);
    block_room = block_room < MIN_BLOCK_BYTES     ? MIN_BLOCK_BYTES
                 : block_room > PRIME_BLOCK_BYTES ? PRIME_BLOCK_BYTES
                                                  : block_room;
    l.block_room = block_room < MID_PRIME_LIMIT / 30 + 1 ? MID_PRIME_LIMIT / 30 + 1 : block_room;
    if (streams) {
        // No window: each thread's slab is its block's memory.
        l.window_room = 0;
        l.block_room = plan.slab_bytes;
    }
    if (root > MID_PRIME_LIMIT) {
        l.segment_room = (l.window_room + 1 + SEGMENT_BYTES - 1) / SEGMENT_BYTES;
        const std::size_t room = plan.bucket_bytes / (std::size_t{l.threads} * l.segment_room * 4);
        // A round takes a batch at least: room for four batches' most.
        l.bucket_room = room < MIN_BUCKET_ROOM ? MIN_BUCKET_ROOM : static_cast<std::uint32_t>(room);
    }
    std::size_t at = round_up(sizeof(range_run));
    l.run = 0;
    l.window = at;
    at += round_up(std::size_t{l.window_room} + 1 + MAX_ROOT);
    l.medium = at;
    at += round_up(std::size_t{l.medium_room} * 4);
    l.next_laps = at;
    at += round_up(std::size_t{MAX_SIEVING_PRIMES} * 4) * l.threads;
    l.medium_laps = at;
    at += round_up(std::size_t{l.medium_room} * 4) * l.threads;
    l.block = at;
    if (sieves_primes || streams)
        at += round_up(std::size_t{l.block_room} + 1 + MAX_ROOT) * l.threads;
    l.buckets = at;
    at += round_up(std::size_t{l.segment_room} * l.bucket_room * 4) * l.threads;
    l.bucket_fill = at;
    at += round_up(std::size_t{l.segment_room} * 4) * l.threads;
    l.total = at;
    return l;
}

// The medium primes, from the table where it holds them, else sieved, by
// class: a pass to count each class's, a pass to place them.
void find_medium_primes(range_run& run, std::uint32_t root)
{
    const std::uint32_t top = root < MID_PRIME_LIMIT ? root : MID_PRIME_LIMIT;
    range_thread& t = run.thread[0];
    block_cursor& cursor = t.cursor;
    for (std::uint32_t c = 0; c <= PRIME_CLASSES; ++c)
        run.medium_first[c] = 0;
    std::uint32_t place[PRIME_CLASSES + 1] = {};
    const std::uint64_t first_byte = (MAX_ROOT + 1) / 30;
    const auto bytes = static_cast<std::uint32_t>(top / 30 + 1 - first_byte);
    const bool sieved = std::uint64_t{top} >= run.table_end;
    if (sieved)
        sieve_block(run, t, t.block, first_byte, bytes);  // no medium prime needed: top < 2^32
    for (std::uint32_t pass = 0; pass < 2; ++pass) {
        cursor.first = MAX_ROOT + 1;
        cursor.last = top;
        cursor.sieved = sieved;
        if (sieved) {
            cursor.base = first_byte;
            cursor.at = 0;
            cursor.end = (bytes + 7) / 8;
            cursor.bits = load_mod30_bytes(t.block);
        } else {
            cursor.at = cursor.first / 128;
            cursor.end = top / 128 + 1;
            cursor.bits = table_pair(run, cursor.at);
        }
        std::uint32_t* const medium = run.medium;
        (void)read_primes(run, t, [pass, medium, &place](std::uint32_t p) {
            const std::uint32_t c = CLASS.of[p % 30];
            if (pass == 0)
                ++place[c + 1];
            else
                medium[place[c]++] = p;
            return true;
        });
        if (pass == 0) {
            for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
                place[c + 1] += place[c];
            for (std::uint32_t c = 0; c <= PRIME_CLASSES; ++c)
                run.medium_first[c] = place[c];
        }
    }
    cursor = block_cursor{};
}

// ---- Counts where no prime is large ---------------------------------------

// Where no sieving prime is large and only a count is wanted, each thread
// takes chunks of the range, a share of what is left each, and sieves a
// chunk slab after slab into memory of its own, each slab going on from the
// one before it and sieving the next one's first byte too (for the
// constellations that reach it): no window, no meeting, a start a chunk.
struct big_buckets;

struct stream_run {
    std::uint64_t lo;
    std::uint64_t hi;
    const range_consumer* consumer;
    range_run* primes;  // the medium primes, and each thread's memory
    std::uint32_t workers = 1;
    std::uint32_t slab_bytes;
    big_buckets* big;  // a thread's each, where the large primes go by buckets
    std::atomic<std::uint64_t> next_byte{0};
    std::atomic<std::uint64_t> total{0};
};

// Takes the next chunk's bytes: false once the range is done.
bool take_chunk(stream_run& run, std::uint64_t& first, std::uint64_t& end)
{
    const std::uint64_t last = run.hi / 30;
    std::uint64_t at = run.next_byte.load(std::memory_order_relaxed);
    for (;;) {
        if (at > last)
            return false;
        const std::uint64_t left = last - at + 1;
        std::uint64_t bytes = left / (std::uint64_t{RUN_SHARES} * run.workers);
        bytes = bytes < run.slab_bytes    ? run.slab_bytes
                : bytes > MAX_CHUNK_BYTES ? MAX_CHUNK_BYTES
                                          : bytes;
        const std::uint64_t next = left <= bytes ? last + 1 : at + bytes;
        if (run.next_byte.compare_exchange_weak(at, next, std::memory_order_relaxed)) {
            first = at;
            end = next;
            return true;
        }
    }
}

// ---- A stream's large primes: each in the bucket of its next segment ----
//
// Where every thread may hold every large prime, a stream keeps each one
// in the bucket of the segment that its next multiple falls in, a ring of
// buckets over the segments ahead: a segment crosses off the multiples of
// the primes of its bucket and puts each prime into the bucket of its next
// segment. A prime costs a division a chunk, a multiple a step of its
// wheel; no window, no round.

// An entry: the prime (a = p / 30 above its class) in its high half, its
// next multiple's byte of its segment above its wheel place in its low.
// A block is a page: the index of the block before it in its bucket, then
// entries to its end, so that a bucket's next entry's address says when its
// block is full.
constexpr std::uint32_t BIG_BLOCK_BYTES = 4096;
struct big_block {
    std::uint64_t before;  // the block before it in its bucket, or NO_BLOCK
    std::uint64_t entry[BIG_BLOCK_BYTES / 8 - 1];
};
static_assert(sizeof(big_block) == BIG_BLOCK_BYTES, "a block is a page");
constexpr std::uint32_t BIG_ENTRIES = BIG_BLOCK_BYTES / 8 - 1;
constexpr std::uint64_t NO_BLOCK = UINT64_MAX;

// A thread's buckets: `slots` of them (a power of two, more than a prime's
// step spans segments), each a list of blocks, from a pool of `blocks`.
struct big_buckets {
    big_block* pool;  // page-aligned
    std::uint32_t blocks;
    std::uint64_t free;  // the first free block
    std::uint32_t slot_mask;
    std::uint64_t** next;  // per slot: where its next entry goes, or null
    // The primes whose squares, where they start, lie past the ring's reach:
    // ascending, so that they come into the ring in their order.
    std::uint32_t* waiting;
    std::uint32_t waiting_first;
    std::uint32_t waiting_end;
    std::uint64_t chunk;  // the whole sieve's byte of the chunk's first
};

std::uint32_t big_slots_for(std::uint32_t root)
{
    // A prime's longest step, or its first multiple's distance from any
    // number at or past its square: less than 7p numbers.
    const std::uint64_t step = std::uint64_t{root} / 30 * 7 + 30;
    std::uint32_t slots = 2;
    while (slots < step / SEGMENT_BYTES + 2)
        slots *= 2;
    return slots;
}

void reset_buckets(big_buckets& b)
{
    for (std::uint32_t i = 0; i < b.blocks; ++i)
        b.pool[i].before = i + 1 < b.blocks ? i + 1 : NO_BLOCK;
    b.free = 0;
    for (std::uint32_t s = 0; s <= b.slot_mask; ++s)
        b.next[s] = nullptr;
    b.waiting_first = 0;
    b.waiting_end = 0;
}

// The index in the pool of the block that holds `entry`.
inline std::uint64_t block_of(const big_buckets& b, const std::uint64_t* entry)
{
    return static_cast<std::uint64_t>(reinterpret_cast<const std::uint8_t*>(entry) -
                                      reinterpret_cast<const std::uint8_t*>(b.pool)) /
           BIG_BLOCK_BYTES;
}

// A fresh block at the head of a bucket whose block is full, or which has
// none: the pool holds every prime at once, and a block a bucket more.
inline std::uint64_t* new_block(big_buckets& b, std::uint64_t* full)
{
    big_block& block = b.pool[b.free];
    b.free = block.before;
    block.before = full != nullptr ? block_of(b, full - 1) : NO_BLOCK;
    return block.entry;
}

inline void put_big(big_buckets& b, std::uint32_t segment, std::uint32_t prime, std::uint32_t place)
{
    std::uint64_t*& next = b.next[segment & b.slot_mask];
    if (next == nullptr)
        next = new_block(b, nullptr);
    *next++ = std::uint64_t{prime} << 32 | place;
    if (reinterpret_cast<std::uintptr_t>(next) % BIG_BLOCK_BYTES == 0)
        next = new_block(b, next);
}

// Puts the waiting primes whose squares' segments the ring reaches from
// segment `segment` into their buckets.
void admit_waiting(big_buckets& b, std::uint32_t segment, std::uint32_t chunk_bytes)
{
    const std::uint64_t reach = std::uint64_t{segment} + b.slot_mask - 1;
    while (b.waiting_first < b.waiting_end) {
        const std::uint64_t p = b.waiting[b.waiting_first];
        const std::uint64_t byte = p * p / 30 - b.chunk;
        if (byte >> SEGMENT_SHIFT > reach)
            return;
        ++b.waiting_first;
        if (byte < chunk_bytes)
            put_big(b, static_cast<std::uint32_t>(byte >> SEGMENT_SHIFT),
                    static_cast<std::uint32_t>(p / 30) << 3 | CLASS.of[p % 30],
                    static_cast<std::uint32_t>(byte & (SEGMENT_BYTES - 1)) << 3 |
                        static_cast<std::uint32_t>(residue_index(p % 30)));
    }
}

// Crosses off the multiples in the segment from `first` (of whole
// segments from the chunk's start) to `end` of the primes in its bucket,
// and puts each into the bucket of its next segment while it lies in the
// chunk's `chunk_bytes`.
void cross_big(big_buckets& b, std::uint8_t* sieve, std::uint32_t first, std::uint32_t end,
               std::uint32_t chunk_bytes)
{
    const std::uint32_t segment = first >> SEGMENT_SHIFT;
    admit_waiting(b, segment, chunk_bytes);
    std::uint64_t* const last = b.next[segment & b.slot_mask];
    b.next[segment & b.slot_mask] = nullptr;
    if (last == nullptr)
        return;
    std::uint8_t* const bytes = sieve + first;
    const std::uint32_t stop = end - first;
    // The head block up to its next entry, then each block before it whole.
    big_block* block = b.pool + block_of(b, last - 1);
    const std::uint64_t* entry_end = last;
    for (;;) {
        for (const std::uint64_t* entry = block->entry; entry < entry_end; ++entry) {
            const auto packed = static_cast<std::uint32_t>(*entry >> 32);
            const std::uint32_t a = packed >> 3;
            const std::uint32_t c = packed & 7;
            auto byte = static_cast<std::uint32_t>(*entry) >> 3;
            std::uint32_t j = *entry & 7;
            while (byte < stop) {
                bytes[byte] &= WHEEL.clear[c][j];
                byte += a * GAP[j] + WHEEL.carry[c][j];
                j = (j + 1) & 7;
            }
            const std::uint64_t next = std::uint64_t{first} + byte;
            if (next < chunk_bytes)
                put_big(b, static_cast<std::uint32_t>(next >> SEGMENT_SHIFT), packed,
                        static_cast<std::uint32_t>(next & (SEGMENT_BYTES - 1)) << 3 | j);
        }
        const std::uint64_t before = block->before;
        block->before = b.free;
        b.free = static_cast<std::uint64_t>(block - b.pool);
        if (before == NO_BLOCK)
            return;
        block = b.pool + before;
        entry_end = block->entry + BIG_ENTRIES;
    }
}

// Every large prime up to `root` into the bucket of its first multiple's
// segment in the chunk of `bytes` bytes from the whole sieve's `first`.
void start_big(range_run& run, range_thread& t, big_buckets& b, std::uint64_t first,
               std::uint32_t bytes, std::uint32_t root)
{
    reset_buckets(b);
    b.chunk = first;
    const std::uint64_t from = 30 * first;
    const std::uint64_t reach = 30 * (first + std::uint64_t{b.slot_mask - 1} * SEGMENT_BYTES);
    const auto take = [&](std::uint32_t p) {
        if (std::uint64_t{p} * p > reach) {
            b.waiting[b.waiting_end++] = p;  // from its square, once the ring reaches it
            return true;
        }
        const first_multiple m = first_multiple_of(p, from);
        const std::uint64_t byte = m.byte - first;
        if (byte < bytes)
            put_big(b, static_cast<std::uint32_t>(byte >> SEGMENT_SHIFT),
                    (p / 30) << 3 | CLASS.of[p % 30],
                    static_cast<std::uint32_t>(byte & (SEGMENT_BYTES - 1)) << 3 | m.place);
        return true;
    };
    // The primes block by block (sieved in the thread's slab memory where
    // they are: the chunk has not begun).
    const std::uint64_t last = root / 30 + 1;
    for (std::uint64_t at = (std::uint64_t{MID_PRIME_LIMIT} + 1) / 30; at < last;) {
        const std::uint64_t end = last - at < PRIME_BLOCK_BYTES ? last : at + PRIME_BLOCK_BYTES;
        aim_cursor(run, t, at, end, root);
        (void)read_primes(run, t, take);
        at = end;
    }
    t.cursor = block_cursor{};
}

// A thread's memory for the buckets of the large primes up to `root`: the
// pool, which holds every prime at once and a block a bucket more, the
// buckets' heads and the primes waiting for their squares.
struct big_layout {
    std::uint32_t slots;
    std::uint32_t blocks;
    std::uint32_t primes;  // at most
    std::size_t pool;      // offsets within a thread's memory
    std::size_t head;
    std::size_t waiting;
    std::size_t bytes;
};
big_layout big_layout_for(std::uint32_t root)
{
    big_layout b{};
    const auto x = static_cast<double>(root);
    b.primes = static_cast<std::uint32_t>(1.25506 * x / natural_log(x)) + 1;  // pi(root) at most
    b.slots = big_slots_for(root);
    b.blocks = b.primes / BIG_ENTRIES + b.slots + 2;
    b.pool = 0;
    b.head = std::size_t{b.blocks} * BIG_BLOCK_BYTES;
    b.waiting = b.head + round_up(std::size_t{b.slots} * sizeof(std::uint64_t*));
    b.bytes = (b.waiting + std::size_t{b.primes} * 4 + BIG_BLOCK_BYTES - 1) / BIG_BLOCK_BYTES *
              BIG_BLOCK_BYTES;
    return b;
}

struct big_segment {
    big_buckets* buckets;
    std::uint32_t chunk_bytes;
};
void cross_segment_big(std::uint8_t* sieve, std::uint32_t first, std::uint32_t end, void* context)
{
    auto& work = *static_cast<big_segment*>(context);
    cross_big(*work.buckets, sieve, first, end, work.chunk_bytes);
}

void count_streams(std::uint32_t index, std::uint32_t, void* context)
{
    stream_run& run = *static_cast<stream_run*>(context);
    range_run& primes = *run.primes;
    range_thread& t = primes.thread[index];
    std::uint64_t counted = 0;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    big_buckets* const big = run.big != nullptr ? &run.big[index] : nullptr;
    big_segment work{big, 0};
    const segment_crossing big_crossing{&cross_segment_big, &work};
    while (take_chunk(run, first, end)) {
        std::uint32_t medium_end[PRIME_CLASSES];
        const std::uint64_t chunk_last =
            last_number(first, static_cast<std::uint32_t>(end - first));
        const std::uint32_t root = integer_root(chunk_last < run.hi ? chunk_last : run.hi);
        find_medium_ends(primes, root, medium_end);
        // With the large primes in buckets, each slab exactly its bytes: a
        // count of the primes alone reads no byte past them.
        work.chunk_bytes = static_cast<std::uint32_t>(end - first);
        if (big != nullptr)
            start_big(primes, t, *big, first, work.chunk_bytes, root);
        // The chunk's bytes addressed from its first, each slab in the
        // thread's memory: the laps' places follow the chunk.
        for (std::uint64_t base = first; base < end;) {
            const std::uint64_t left = end - base;
            const auto count =
                left < run.slab_bytes ? static_cast<std::uint32_t>(left) : run.slab_bytes;
            const std::uint32_t sieved =
                big == nullptr && base + count <= LAST_RANGE_BYTE ? count + 1 : count;
            const auto start = static_cast<std::uint32_t>(base - first);
            std::uint8_t* const sieve = slab_base(t.block, start);
            const bool continues = base != first;
            sieve_slab_at(ENGINE.primes, ENGINE.small_end, sieve, first, start, start + sieved,
                          t.next_laps, big != nullptr ? &big_crossing : nullptr, continues);
            cross_medium(primes, t, sieve, first, start, start + sieved, medium_end, continues);
            const range_window w{t.block, base, count, run.lo, run.hi};
            counted += run.consumer->count_part(w, 0, count, run.consumer->context);
            base += count;
        }
    }
    run.total.fetch_add(counted, std::memory_order_relaxed);
}

void start_streams(std::uint32_t workers, void* context)
{
    static_cast<stream_run*>(context)->workers = workers;
}

// ---- Narrow ranges high up ------------------------------------------------

// A window of a narrow range: sieved by the engine's primes alone, its
// survivors above MAX_ROOT^2 then tested one by one, a batch at a time.
constexpr std::uint32_t NARROW_BATCH = 256;

void test_survivors(std::uint8_t* bytes, std::uint64_t base, std::uint32_t count)
{
    std::uint64_t candidate[NARROW_BATCH];
    std::uint32_t place[NARROW_BATCH];  // byte << 3 | bit
    std::uint32_t found = 0;
    const auto test_batch = [&]() {
        std::size_t at = 0;
        while (at < found) {
            const std::size_t prime = at + first_prime(candidate + at, found - at);
            for (; at < prime; ++at)
                bytes[place[at] >> 3] &= static_cast<std::uint8_t>(~(1u << (place[at] & 7)));
            ++at;  // the prime, or past the batch
        }
        found = 0;
    };
    for (std::uint32_t i = 0; i < count; ++i) {
        std::uint32_t bits = bytes[i];
        while (bits != 0) {
            const auto bit = static_cast<std::uint32_t>(__builtin_ctz(bits));
            bits &= bits - 1;
            candidate[found] = 30 * (base + i) + RESIDUES[bit];
            place[found++] = i << 3 | bit;
            if (found == NARROW_BATCH)
                test_batch();
        }
    }
    test_batch();
}

int sieve_narrow(std::uint64_t lo, std::uint64_t hi, const range_plan& plan,
                 const range_consumer& consumer)
{
    const std::uint64_t range_bytes = hi / 30 - lo / 30 + 1;
    std::uint32_t window_room =
        plan.window_bytes < NARROW_WINDOW_BYTES ? plan.window_bytes : NARROW_WINDOW_BYTES;
    if (range_bytes < window_room)
        window_room = static_cast<std::uint32_t>(range_bytes);
    window_room = window_room < 1 ? 1 : window_room;
    const std::size_t bytes = round_up(std::size_t{window_room} + 1 + MAX_ROOT) +
                              round_up(std::size_t{MAX_SIEVING_PRIMES} * 4);
    auto* const memory = static_cast<std::uint8_t*>(reserve_memory(bytes));
    if (memory == nullptr)
        return ENOMEM;
    std::uint8_t* const window = memory;
    auto* const next_laps = reinterpret_cast<std::uint32_t*>(
        memory + round_up(std::size_t{window_room} + 1 + MAX_ROOT));
    prepare_presieve();
    for (std::uint64_t base = lo / 30;;) {
        const std::uint64_t left = hi / 30 - base + 1;
        const auto count = left < window_room ? static_cast<std::uint32_t>(left) : window_room;
        const std::uint32_t sieved = base + count <= LAST_RANGE_BYTE ? count + 1 : count;
        sieve_slab_at(ENGINE.primes, ENGINE.small_end, window, base, 0, sieved, next_laps);
        test_survivors(window, base, sieved);
        const range_window w{window, base, count, lo, hi};
        const std::uint64_t total =
            consumer.count_part != nullptr ? consumer.count_part(w, 0, count, consumer.context) : 0;
        if (!consumer.take_window(w, total, consumer.context) || base + count > hi / 30)
            break;
        base += count;
    }
    (void)munmap(memory, bytes);
    return 0;
}

// Whether testing the survivors of the engine's primes one by one costs
// less than sieving by every prime up to the root, for lo ... hi on
// `threads` threads: a division a sieving prime, shared out, against a test
// a survivor (one in five of the numbers prime to 30 is left by the
// engine's primes), a prime taking the test's every base.
bool narrow_pays(std::uint64_t lo, std::uint64_t hi, const range_primes_source& source,
                 const range_plan& plan)
{
    const std::uint32_t root = integer_root(hi);
    if (std::uint64_t{MAX_ROOT} * MAX_ROOT >= lo)
        return false;  // the engine's primes leave no composite to test
    const std::uint64_t width = hi - lo;
    const double numbers =
        static_cast<double>(plan.taken != 0 && plan.taken <= width ? plan.taken - 1 : width) + 1;
    const std::uint32_t threads = plan.threads < 1 ? 1 : plan.threads;
    const double log = natural_log(static_cast<double>(hi));
    const double tests = numbers * (NARROW_COMPOSITE_NS * 8.0 / 30 / 5 + NARROW_PRIME_NS / log);
    const double sieving_primes = root / natural_log(static_cast<double>(root));
    // Sieving primes from a table cost their reading alone.
    const double per_prime =
        std::uint64_t{64} * source.word_count > root ? WIDE_TABLE_PRIME_NS : WIDE_SIEVED_PRIME_NS;
    const double sieve = sieving_primes * per_prime / threads + numbers * WIDE_NUMBER_NS;
    return tests < sieve;
}

}  // namespace

std::size_t range_sieve_bytes(std::uint64_t lo, std::uint64_t hi, const range_plan& plan)
{
    return layout_for(lo, hi, 0, plan, false).total;
}

int sieve_range(std::uint64_t lo, std::uint64_t hi, const range_primes_source& source,
                const range_plan& plan, const range_consumer& consumer)
{
    if (plan.narrow && narrow_pays(lo, hi, source, plan))
        return sieve_narrow(lo, hi, plan, consumer);
    const std::uint64_t table_end = std::uint64_t{64} * source.word_count;
    // A count alone goes by streams where no prime is large, and where every
    // thread (or nearly) can hold the large primes' buckets; else by windows.
    const std::uint32_t root = integer_root(hi);
    bool streams = consumer.count_alone && root <= MID_PRIME_LIMIT;
    bool big = false;
    big_layout bl{};
    range_plan used = plan;
    // Slabs of whole segments, which the buckets are kept by.
    used.slab_bytes = plan.slab_bytes < SEGMENT_BYTES
                          ? SEGMENT_BYTES
                          : plan.slab_bytes / SEGMENT_BYTES * SEGMENT_BYTES;
    if (!streams && consumer.count_alone && !consumer.reads_past_part) {
        bl = big_layout_for(root);
        const std::size_t fit = BIG_STREAM_BYTES / bl.bytes;
        const std::uint32_t threads = plan.threads < 1 ? 1 : plan.threads;
        if (fit >= threads || 3 * fit >= 2 * std::size_t{threads}) {
            streams = true;
            big = true;
            used.threads = fit < threads ? static_cast<std::uint32_t>(fit) : threads;
        }
    }
    const range_layout l = layout_for(lo, hi, table_end, used, streams);
    // The buckets' memory from a page past the rest.
    const std::size_t big_at = (l.total + BIG_BLOCK_BYTES - 1) / BIG_BLOCK_BYTES * BIG_BLOCK_BYTES;
    const std::size_t big_bytes = big ? big_at - l.total + bl.bytes * l.threads : 0;
    auto* const memory = static_cast<std::uint8_t*>(reserve_memory(l.total + big_bytes));
    if (memory == nullptr)
        return ENOMEM;
    auto* const run = new (memory) range_run;
    run->lo = lo;
    run->hi = hi;
    run->source = source;
    run->table_end = table_end;
    run->consumer = consumer;
    run->count_in_slabs = !consumer.reads_past_part;
    run->window_room = l.window_room;
    run->slab_bytes = used.slab_bytes;
    run->block_room = l.block_room;
    run->window = memory + l.window;
    run->medium = reinterpret_cast<std::uint32_t*>(memory + l.medium);
    run->segment_room = l.segment_room;
    run->bucket_room = l.bucket_room;
    for (std::uint32_t w = 0; w < l.threads; ++w) {
        range_thread& t = run->thread[w];
        t.next_laps = reinterpret_cast<std::uint32_t*>(
            memory + l.next_laps + w * round_up(std::size_t{MAX_SIEVING_PRIMES} * 4));
        t.medium_laps = reinterpret_cast<std::uint32_t*>(
            memory + l.medium_laps + w * round_up(std::size_t{l.medium_room} * 4));
        t.block = memory + l.block + w * round_up(std::size_t{l.block_room} + 1 + MAX_ROOT);
        t.buckets = reinterpret_cast<std::uint32_t*>(
            memory + l.buckets + w * round_up(std::size_t{l.segment_room} * l.bucket_room * 4));
        t.bucket_fill = reinterpret_cast<std::uint32_t*>(
            memory + l.bucket_fill + w * round_up(std::size_t{l.segment_room} * 4));
    }
    prepare_presieve();
    if (l.medium_room != 0)
        find_medium_primes(*run, integer_root(hi));
    if (streams) {
        stream_run streams_run{};
        streams_run.lo = lo;
        streams_run.hi = hi;
        streams_run.consumer = &consumer;
        streams_run.primes = run;
        streams_run.slab_bytes = run->slab_bytes;
        streams_run.next_byte.store(lo / 30, std::memory_order_relaxed);
        big_buckets buckets[MAX_WORKERS];
        streams_run.big = big ? buckets : nullptr;
        for (std::uint32_t w = 0; big && w < l.threads; ++w) {
            std::uint8_t* const mine = memory + big_at + w * bl.bytes;
            buckets[w].pool = reinterpret_cast<big_block*>(mine + bl.pool);
            buckets[w].blocks = bl.blocks;
            buckets[w].slot_mask = bl.slots - 1;
            buckets[w].next = reinterpret_cast<std::uint64_t**>(mine + bl.head);
            buckets[w].waiting = reinterpret_cast<std::uint32_t*>(mine + bl.waiting);
        }
        // No more workers than chunks of the least size.
        const std::uint64_t chunks = (hi / 30 - lo / 30) / used.slab_bytes + 1;
        (void)run_in_parallel(chunks < l.threads ? static_cast<std::uint32_t>(chunks) : l.threads,
                              &count_streams, &streams_run, &start_streams);
        const range_window none{nullptr, lo / 30, 0, lo, hi};
        (void)consumer.take_window(none, streams_run.total.load(), consumer.context);
        run->~range_run();
        (void)munmap(memory, l.total + big_bytes);
        return 0;
    }
    const std::uint64_t base = lo / 30;
    const std::uint64_t left = hi / 30 - base + 1;
    set_window(*run, base, left < l.window_room ? static_cast<std::uint32_t>(left) : l.window_room);
    // No more workers than the largest window has slabs or blocks of primes.
    std::uint32_t workers = l.threads;
    const std::uint32_t work = run->runs > run->blocks ? run->runs : run->blocks;
    if (workers > work)
        workers = work;
    (void)run_in_parallel(workers, &sieve_windows, run, &start_workers);
    run->~range_run();
    (void)munmap(memory, l.total);
    return 0;
}

}  // namespace zerka::internal
