// SPDX-License-Identifier: BSD-2-Clause
// The library's questions about ranges of every number below 2^64: counts,
// walks and n-th primes of the primes and of the prime k-tuplets. A table
// answers where it covers the numbers; past it, and with no table, the
// range sieve answers (taking its sieving primes from the table where the
// table holds them), and below 2^32 the counts of the prime count table.
#include "lib/bits.hpp"
#include "lib/handle.hpp"
#include "lib/queries.hpp"
#include "lib/window_bits.hpp"
#include "process/natural_log.hpp"
#include "process/threads.hpp"
#include "table/generate/mod30.hpp"
#include "table/range/primality.hpp"
#include "table/range/prime_counts.hpp"
#include "table/range/range_sieve.hpp"
#include "table/range/tuning.hpp"

#include <cerrno>
#include <pthread.h>

namespace zerka::internal {

namespace {

// How many primes lie below 2^64.
constexpr std::uint64_t PRIMES_BELOW_2_64 = 425656284035217743ull;

// Of a byte's bits, those of the residues from r on (mask_from[r]) and up
// to r (mask_to[r]), for r = n mod 30.
struct residue_masks {
    std::uint8_t from[30];
    std::uint8_t to[30];
};
constexpr residue_masks make_residue_masks()
{
    residue_masks m{};
    for (std::uint32_t r = 0; r < 30; ++r)
        for (std::uint32_t j = 0; j < 8; ++j) {
            if (RESIDUES[j] >= r)
                m.from[r] = static_cast<std::uint8_t>(m.from[r] | 1u << j);
            if (RESIDUES[j] <= r)
                m.to[r] = static_cast<std::uint8_t>(m.to[r] | 1u << j);
        }
    return m;
}
constexpr residue_masks MASKS = make_residue_masks();

// The k-tuplets with a member below 7, which the mod-30 bytes do not hold:
// their first members, by trial division of the numbers below 64.
struct small_tuplets {
    std::uint32_t count;
    std::uint32_t first[4];
};
constexpr small_tuplets make_small_tuplets(int k)
{
    small_tuplets s{};
    const tuplet_kind& kind = TUPLETS[k];
    for (std::uint32_t n = 2; n < 7; ++n) {
        bool any = false;
        for (std::uint32_t p = 0; p < kind.patterns; ++p) {
            bool all = true;
            for (std::uint32_t m = 0; m < kind.members; ++m)
                all = all && is_prime(n + kind.offsets[p][m]);
            any = any || all;
        }
        if (any)
            s.first[s.count++] = n;
    }
    return s;
}
constexpr small_tuplets SMALL_TUPLETS[] = {
    {},
    make_small_tuplets(1),
    make_small_tuplets(2),
    make_small_tuplets(3),
    make_small_tuplets(4),
    make_small_tuplets(5),
    make_small_tuplets(6),
};
static_assert(SMALL_TUPLETS[1].count == 3 && SMALL_TUPLETS[2].count == 2 &&
                  SMALL_TUPLETS[5].count == 1 && SMALL_TUPLETS[6].count == 0,
              "2, 3 and 5; the twins (3, 5) and (5, 7); (5, 7, 11, 13, 17); no sextuplet");

// The first members that lie below 7 of the k-tuplets within lo ... hi.
std::uint64_t small_firsts(int k, std::uint64_t lo, std::uint64_t hi)
{
    std::uint64_t count = 0;
    const small_tuplets& s = SMALL_TUPLETS[k];
    for (std::uint32_t i = 0; i < s.count; ++i)
        count += s.first[i] >= lo && s.first[i] + tuplet_span(k) <= hi;
    return count;
}

// At most one call at a time takes threads of its own for the range
// sieve, as for the opens: calls in many threads at once would each take
// every CPU. A call that finds them taken sieves on its caller's thread.
pthread_mutex_t sieve_threads_in_use = PTHREAD_MUTEX_INITIALIZER;

struct thread_lease {
    std::uint32_t threads = 1;
    bool held = false;
    thread_lease()
    {
        const std::uint32_t cpus = cpus_to_run_on();
        if (cpus > 1 && pthread_mutex_trylock(&sieve_threads_in_use) == 0) {
            held = true;
            threads = cpus;
        }
    }
    ~thread_lease()
    {
        if (held)
            pthread_mutex_unlock(&sieve_threads_in_use);
    }
    thread_lease(const thread_lease&) = delete;
    thread_lease& operator=(const thread_lease&) = delete;
};

// The sieving primes a table offers: its words from word 0, where it has
// them.
range_primes_source source_of(const zerka_table* table)
{
    range_primes_source source{};
    if (table != nullptr && table->first_word == 0) {
        source.words = table->words;
        source.word_count = table->word_count;
    }
    return source;
}

// The first members' bytes of a window that lie in first ... last (the
// numbers of first members a question takes), as a part of its bytes
// first_byte ... end - 1: false where none of them does.
struct window_part {
    std::uint32_t first;
    std::uint32_t last;
    std::uint8_t first_mask;
    std::uint8_t last_mask;
};
bool part_of(const range_window& window, std::uint32_t first_byte, std::uint32_t end,
             std::uint64_t first, std::uint64_t last, window_part& part)
{
    const std::uint64_t low = first / 30;
    const std::uint64_t high = last / 30;
    std::uint64_t from = window.base + first_byte;
    std::uint64_t to = window.base + end - 1;
    if (from < low)
        from = low;
    if (to > high)
        to = high;
    if (from > to)
        return false;
    part.first = static_cast<std::uint32_t>(from - window.base);
    part.last = static_cast<std::uint32_t>(to - window.base);
    part.first_mask = from == low ? MASKS.from[first % 30] : 0xFF;
    part.last_mask = to == high ? MASKS.to[last % 30] : 0xFF;
    return true;
}

// A count of the k-tuplets' first members first ... last by the range
// sieve.
struct count_question {
    int k;
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t total;
};

std::uint64_t count_part(const range_window& window, std::uint32_t first_byte, std::uint32_t end,
                         const void* context)
{
    const auto& q = *static_cast<const count_question*>(context);
    window_part part{};
    if (!part_of(window, first_byte, end, q.first, q.last, part))
        return 0;
    return count_window(q.k, window.bytes, part.first, part.last, part.first_mask, part.last_mask);
}

bool take_count(const range_window&, std::uint64_t count, void* context)
{
    static_cast<count_question*>(context)->total += count;
    return true;
}

// The k-tuplets all of whose members lie in lo ... hi (lo <= hi), with no
// table but as a source of sieving primes; 0 or ENOMEM.
int sieve_count(const zerka_table* table, int k, std::uint64_t lo, std::uint64_t hi,
                std::uint64_t& count)
{
    const std::uint32_t span = tuplet_span(k);
    if (hi - lo < span) {
        count = 0;
        return 0;
    }
    count_question q{k, lo < 7 ? 7 : lo, hi - span, 0};
    std::uint64_t small = small_firsts(k, lo, hi);
    if (q.first > q.last) {
        count = small;
        return 0;
    }
    const thread_lease lease;
    const range_consumer consumer{&count_part, &take_count, &q, k != 1, true};
    const int error =
        sieve_range(lo, hi, source_of(table), {RANGE_WINDOW_BYTES, lease.threads}, consumer);
    if (error != 0)
        return error;
    count = q.total + small;
    return 0;
}

// The primes of 0 ... x, for x < 2^32, from the prime count table and the
// stretch that holds x sieved from its nearer end.
std::uint64_t primes_up_to(std::uint32_t x)
{
    const prime_count_stretch stretch = stretch_of(x);
    if (x - stretch.first < stretch.last - x)
        return stretch.before + primes_in_stretch(stretch.first, x);
    if (x == stretch.last)
        return stretch.before + stretch.count;
    return stretch.before + stretch.count - primes_in_stretch(x + 1, stretch.last);
}

// The k-tuplets within lo ... hi, with no table to answer: below 2^32 the
// primes from the prime count table where the range is long, else the
// range sieve.
int count_without_table(const zerka_table* table, int k, std::uint64_t lo, std::uint64_t hi,
                        std::uint64_t& count)
{
    if (k == 1 && hi <= UINT32_MAX) {
        // Within a stretch's width a sieve of the range alone, else the
        // count table at both ends.
        if (hi - lo < PRIME_COUNT_STRETCH)
            count =
                primes_in_stretch(static_cast<std::uint32_t>(lo), static_cast<std::uint32_t>(hi));
        else
            count = primes_up_to(static_cast<std::uint32_t>(hi)) -
                    (lo > 0 ? primes_up_to(static_cast<std::uint32_t>(lo - 1)) : 0);
        return 0;
    }
    if (k == 1 && lo <= UINT32_MAX && hi > UINT32_MAX &&
        std::uint64_t{UINT32_MAX} - lo >= PRIME_COUNT_STRETCH) {
        std::uint64_t below = 0;
        std::uint64_t above = 0;
        int error = count_without_table(table, k, lo, UINT32_MAX, below);
        if (error == 0)
            error = sieve_count(table, k, std::uint64_t{UINT32_MAX} + 1, hi, above);
        count = below + above;
        return error;
    }
    return sieve_count(table, k, lo, hi, count);
}

// The k-tuplets within lo ... hi, the table answering within its cover
// and the range sieve on each side of it, and around each edge e of the
// cover inside the range the tuplets that cross it: those within the
// 2 * span numbers about e, for neither side of e there holds the span + 1
// numbers of a tuplet.
int count_any(const zerka_table* table, int k, std::uint64_t lo, std::uint64_t hi,
              std::uint64_t& count)
{
    const held_range cover = held_by(table);
    if (!cover.any || hi < cover.lowest || lo > cover.covers)
        return count_without_table(table, k, lo, hi, count);
    const std::uint64_t span = tuplet_span(k);
    std::uint64_t total = 0;
    std::uint64_t part = 0;
    const auto add = [&](int error) {
        total += part;
        return error;
    };
    const auto crossing = [&](std::uint64_t e) {
        const std::uint64_t a = e - lo + 1 > span ? e - span + 1 : lo;
        const std::uint64_t b = hi - e > span ? e + span : hi;
        return count_without_table(table, k, a, b, part);
    };
    const std::uint64_t low = lo > cover.lowest ? lo : cover.lowest;
    const std::uint64_t high = hi < cover.covers ? hi : cover.covers;
    int error = add(zerka_count_tuplets(table, k, static_cast<std::uint32_t>(low),
                                        static_cast<std::uint32_t>(high), &part));
    if (error == 0 && lo < cover.lowest)
        error = add(count_without_table(table, k, lo, cover.lowest - 1, part));
    if (error == 0 && hi > cover.covers)
        error = add(count_without_table(table, k, cover.covers + 1, hi, part));
    if (error == 0 && k != 1 && lo < cover.lowest)
        error = add(crossing(cover.lowest - 1));
    if (error == 0 && k != 1 && hi > cover.covers)
        error = add(crossing(cover.covers));
    count = total;
    return error;
}

// A walk of the k-tuplets' first members first ... last by the range
// sieve: into out[given ...] up to `capacity`, then only whether one more
// is left.
struct walk_question {
    int k;
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t* out;
    std::size_t capacity;
    std::size_t given;
    bool more;
};

bool take_walk(const range_window& window, std::uint64_t, void* context)
{
    auto& q = *static_cast<walk_question*>(context);
    window_part part{};
    std::uint64_t from = q.first;
    if (q.given > 0 && q.out[q.given - 1] >= from)
        from = q.out[q.given - 1] + 1;
    if (!part_of(window, 0, window.count, from, q.last, part))
        return true;
    if (q.given < q.capacity) {
        q.given +=
            walk_window(q.k, window.bytes, window.base, part.first, part.last, part.first_mask,
                        part.last_mask, q.out + q.given, q.capacity - q.given);
        if (q.given < q.capacity)
            return true;
        if (q.out[q.given - 1] >= q.last)
            return false;  // nothing past the last one given
        if (!part_of(window, 0, window.count, q.out[q.given - 1] + 1, q.last, part))
            return true;
    }
    q.more = count_window(q.k, window.bytes, part.first, part.last, part.first_mask,
                          part.last_mask) != 0;
    return !q.more;
}

// The numbers a walk of `wanted` first members from `lo` on is likely to
// span: about ln(lo) a prime, and for a k-tuplet ln(lo)^k over its
// constant, with room to spare; the window of the walk's sieve.
std::uint32_t walk_window_bytes(int k, std::uint64_t lo, std::uint64_t wanted)
{
    double gap = natural_log(static_cast<double>(lo < 100 ? 100 : lo));
    double numbers = gap;
    for (int i = 1; i < k; ++i)
        numbers *= gap;
    numbers = numbers / (k == 1 ? 1.0 : 1.3) * (static_cast<double>(wanted) * 1.25 + 16.0);
    const double bytes = numbers / 30 + 64;
    return bytes >= RANGE_WINDOW_BYTES ? RANGE_WINDOW_BYTES : static_cast<std::uint32_t>(bytes);
}

// Walks the first members of lo ... hi (all members within it) by the
// range sieve into out[given ...]: `more` says whether one is left past
// those given once out is full.
int sieve_walk(const zerka_table* table, int k, std::uint64_t lo, std::uint64_t hi,
               std::uint64_t* out, std::size_t capacity, std::size_t& given, bool& more)
{
    const std::uint32_t span = tuplet_span(k);
    more = false;
    if (hi - lo < span)
        return 0;
    // The first members below 7 first: they stand before every other.
    const small_tuplets& small = SMALL_TUPLETS[k];
    for (std::uint32_t i = 0; i < small.count; ++i) {
        const std::uint64_t n = small.first[i];
        if (n < lo || n + span > hi)
            continue;
        if (given == capacity) {
            more = true;
            return 0;
        }
        out[given++] = n;
    }
    walk_question q{k, lo < 7 ? 7 : lo, hi - span, out, capacity, given, false};
    if (q.first > q.last)
        return 0;
    const thread_lease lease;
    const range_consumer consumer{nullptr, &take_walk, &q, false};
    const std::uint64_t wanted = capacity - given;
    range_plan plan{walk_window_bytes(k, q.first, wanted), lease.threads};
    plan.taken = std::uint64_t{30} * plan.window_bytes;
    const int error = sieve_range(q.first, hi, source_of(table), plan, consumer);
    given = q.given;
    more = q.more;
    return error;
}

// Walks lo ... hi, the table answering within its cover and the sieve
// past it, into out[given ...].
int walk_any(const zerka_table* table, int k, std::uint64_t lo, std::uint64_t hi,
             std::uint64_t* out, std::size_t capacity, std::size_t& given, bool& more)
{
    const held_range cover = held_by(table);
    more = false;
    if (!cover.any || hi < cover.lowest || lo > cover.covers)
        return sieve_walk(table, k, lo, hi, out, capacity, given, more);
    if (lo < cover.lowest) {
        // Below the cover: the tuplets that end in it are walked here too.
        const std::uint64_t span = tuplet_span(k);
        const std::uint64_t end = cover.lowest - 1 + span < hi ? cover.lowest - 1 + span : hi;
        const int error = sieve_walk(table, k, lo, end, out, capacity, given, more);
        if (error != 0 || more)
            return error;
        lo = end - span + 1;
        if (lo > hi)
            return 0;
    }
    // Within the cover: its first members whose members it holds.
    const std::uint64_t span = tuplet_span(k);
    const std::uint64_t top = hi < cover.covers ? hi : cover.covers;
    if (top - lo >= span) {
        auto from = static_cast<std::uint32_t>(lo);
        std::uint32_t chunk[1024];
        for (;;) {
            const std::size_t room = capacity - given;
            std::size_t got = 0;
            const int error = zerka_tuplets(table, k, &from, static_cast<std::uint32_t>(top), chunk,
                                            room == 0     ? 1
                                            : room < 1024 ? room
                                                          : 1024,
                                            &got);
            if (error != 0)
                return error;
            if (got == 0)
                break;
            if (room == 0) {
                more = true;
                return 0;
            }
            for (std::size_t i = 0; i < got; ++i)
                out[given++] = chunk[i];
            if (from > top)
                break;
        }
    }
    if (hi <= cover.covers)
        return 0;
    // Past the cover, from the first members whose last member lies past it.
    const std::uint64_t past = cover.covers - span + 1 > lo ? cover.covers - span + 1 : lo;
    return sieve_walk(table, k, past, hi, out, capacity, given, more);
}

// The walk of a C call: *from moves past the last one given, or to max + 1
// once the range is done (the first number past the last prime below 2^64
// where max + 1 would wrap, never backwards).
int walk_call(const zerka_table* table, int k, std::uint64_t* from, std::uint64_t max,
              std::uint64_t* out, std::size_t capacity, std::size_t* got)
{
    if (from == nullptr || out == nullptr || got == nullptr || capacity == 0 || k < 1 ||
        k > MAX_TUPLET_K)
        return EINVAL;
    const std::uint64_t min = *from;
    if (min > max) {
        *got = 0;
        return 0;
    }
    std::size_t given = 0;
    bool more = false;
    const int error = walk_any(table, k, min, max, out, capacity, given, more);
    if (error != 0)
        return error;
    if (more) {
        *from = out[given - 1] + 1;
    } else if (max < UINT64_MAX) {
        *from = max + 1;
    } else if (*from < LARGEST_PRIME_64 + 1) {
        *from = LARGEST_PRIME_64 + 1;
    }
    *got = given;
    return 0;
}

// The rank-th first member (1: the first) of lo ... hi by the range sieve:
// the windows counted until the one that holds it, then walked in it.
struct rank_question {
    std::uint64_t first;
    std::uint64_t last;
    std::uint64_t rank;  // still to go
    std::uint64_t found;
};

std::uint64_t count_part_of_rank(const range_window& window, std::uint32_t first_byte,
                                 std::uint32_t end, const void* context)
{
    const auto& q = *static_cast<const rank_question*>(context);
    window_part part{};
    if (!part_of(window, first_byte, end, q.first, q.last, part))
        return 0;
    return count_window(1, window.bytes, part.first, part.last, part.first_mask, part.last_mask);
}

bool take_rank(const range_window& window, std::uint64_t count, void* context)
{
    auto& q = *static_cast<rank_question*>(context);
    if (count < q.rank) {
        q.rank -= count;
        return true;
    }
    window_part part{};
    if (!part_of(window, 0, window.count, q.first, q.last, part))
        return true;
    // Pieces of 4096 bytes counted, then the one that holds it walked.
    for (std::uint32_t at = part.first;; at += 4096) {
        const std::uint32_t end = part.last - at < 4096 ? part.last : at + 4095;
        const std::uint8_t first_mask = at == part.first ? part.first_mask : 0xFF;
        const std::uint8_t last_mask = end == part.last ? part.last_mask : 0xFF;
        const std::uint64_t here = count_window(1, window.bytes, at, end, first_mask, last_mask);
        if (here >= q.rank) {
            for (std::uint32_t i = at;; ++i) {
                std::uint32_t bits = window.bytes[i];
                bits &= i == part.first ? part.first_mask : 0xFF;
                bits &= i == part.last ? part.last_mask : 0xFF;
                const auto in_byte = static_cast<std::uint64_t>(__builtin_popcount(bits));
                if (in_byte >= q.rank) {
                    q.found = 30 * (window.base + i) +
                              RESIDUES[nth_set_bit(bits, static_cast<std::uint32_t>(q.rank))];
                    q.rank = 0;
                    return false;
                }
                q.rank -= in_byte;
            }
        }
        q.rank -= here;
    }
}

int sieve_rank(const zerka_table* table, std::uint64_t lo, std::uint64_t hi, std::uint64_t rank,
               std::uint64_t& prime)
{
    rank_question q{lo < 7 ? 7 : lo, hi, rank, 0};
    const thread_lease lease;
    const range_consumer consumer{&count_part_of_rank, &take_rank, &q, false};
    const int error =
        sieve_range(q.first, hi, source_of(table), {RANGE_WINDOW_BYTES, lease.threads}, consumer);
    prime = q.found;
    return error;
}

}  // namespace

}  // namespace zerka::internal

using namespace zerka::internal;

extern "C" int zerka_count64(const zerka_table* table, std::uint64_t min, std::uint64_t max,
                             std::uint64_t* count)
{
    return zerka_count_tuplets64(table, 1, min, max, count);
}

extern "C" int zerka_count_tuplets64(const zerka_table* table, int k, std::uint64_t min,
                                     std::uint64_t max, std::uint64_t* count)
{
    if (count == nullptr || k < 1 || k > MAX_TUPLET_K)
        return EINVAL;
    if (min > max) {
        *count = 0;
        return 0;
    }
    std::uint64_t found = 0;
    const int error = count_any(table, k, min, max, found);
    if (error == 0)
        *count = found;
    return error;
}

extern "C" int zerka_primes64(const zerka_table* table, std::uint64_t* from, std::uint64_t max,
                              std::uint64_t* out, std::size_t capacity, std::size_t* got)
{
    return walk_call(table, 1, from, max, out, capacity, got);
}

extern "C" int zerka_tuplets64(const zerka_table* table, int k, std::uint64_t* from,
                               std::uint64_t max, std::uint64_t* out, std::size_t capacity,
                               std::size_t* got)
{
    return walk_call(table, k, from, max, out, capacity, got);
}

extern "C" int zerka_nth_prime64(const zerka_table* table, std::uint64_t n, std::uint64_t* prime)
{
    if (prime == nullptr || n == 0)
        return EINVAL;
    if (n > PRIMES_BELOW_2_64)
        return ERANGE;
    if (table != nullptr && table->first_word == 0 && n - 1 <= table->odd_primes) {
        std::uint32_t found = 0;
        const int error = zerka_nth_prime(table, n, &found);
        if (error == 0)
            *prime = found;
        return error;
    }
    std::uint64_t found = 0;
    int error = 0;
    if (n <= PRIME_COUNTS[PRIME_COUNT_STRETCHES - 1]) {
        const prime_count_stretch stretch = stretch_of_rank(n);
        found = prime_of_rank_in_stretch(stretch, static_cast<std::uint32_t>(n - stretch.before));
    } else {
        error = sieve_rank(table, std::uint64_t{UINT32_MAX} + 1, UINT64_MAX,
                           n - PRIME_COUNTS[PRIME_COUNT_STRETCHES - 1], found);
    }
    if (error == 0)
        *prime = found;
    return error;
}
