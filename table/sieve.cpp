// The segmented sieve of Eratosthenes over the odd numbers, and the table
// writer.
//
// The bitmap is sieved in place, one cache-sized segment at a time. Each
// segment is first preset with the ANDed periodic patterns of the odd
// primes up to 109, then the larger primes up to the root cross off their
// multiples p*q with q prime to 2, 3 and 5 (a mod-30 wheel: 8 of every 15
// odd multiples; the others were cleared by the patterns of 3 and 5).
#include "table/sieve.hpp"

#include "cli/process.hpp"
#include "table/bitmap.hpp"
#include "table/table_file.hpp"
#include "table/tuning.hpp"

#include <cmath>

namespace {

// ---- Presieve patterns -------------------------------------------------
//
// Bit b stands for 2b + 1, so the odd multiples of p are the bits
// b = (p - 1) / 2 (mod p). A pattern for a group of primes with product P
// is P words long (32P bits, a whole number of periods of every prime in
// the group), and the word for bitmap word w is pattern word w mod P.

struct presieve_group {
    std::uint32_t primes[4];
    std::uint32_t count;
    std::uint32_t words;  // the product of the primes
};

// Groups chosen so that no pattern exceeds 100 KiB and four fill one of
// three passes; more passes cost more than the crossings they save.
constexpr presieve_group PRESIEVE_GROUPS[] = {
    {{3, 5, 7, 11}, 4, 1155}, {{13, 17, 19}, 3, 4199}, {{23, 29, 31}, 3, 20677},
    {{37, 41}, 2, 1517},      {{43, 47}, 2, 2021},     {{53, 59}, 2, 3127},
    {{61, 67}, 2, 4087},      {{71, 73}, 2, 5183},     {{79, 83}, 2, 6557},
    {{89, 97}, 2, 8633},      {{101, 103}, 2, 10403},  {{107, 109}, 2, 11663},
};
constexpr std::uint32_t PRESIEVE_GROUP_COUNT = sizeof PRESIEVE_GROUPS / sizeof PRESIEVE_GROUPS[0];

constexpr bool group_sizes_are_products()
{
    for (const presieve_group& g : PRESIEVE_GROUPS) {
        std::uint32_t product = 1;
        for (std::uint32_t k = 0; k < g.count; ++k)
            product *= g.primes[k];
        if (product != g.words)
            return false;
    }
    return true;
}
static_assert(group_sizes_are_products(), "a pattern is as long as its primes' product");

constexpr std::uint32_t pattern_total()
{
    std::uint32_t total = 0;
    for (const presieve_group& g : PRESIEVE_GROUPS)
        total += g.words;
    return total;
}

// The first prime that the patterns do not cover: crossing off starts here.
constexpr std::uint32_t FIRST_CROSSING_PRIME = 113;

std::uint32_t pattern_words[pattern_total()];
std::uint32_t pattern_start[PRESIEVE_GROUP_COUNT];
bool patterns_ready = false;

void build_patterns()
{
    std::uint32_t at = 0;
    for (std::uint32_t g = 0; g < PRESIEVE_GROUP_COUNT; ++g) {
        const presieve_group& group = PRESIEVE_GROUPS[g];
        std::uint32_t* pattern = pattern_words + at;
        pattern_start[g] = at;
        for (std::uint32_t w = 0; w < group.words; ++w)
            pattern[w] = 0xFFFFFFFFu;
        for (std::uint32_t k = 0; k < group.count; ++k) {
            const std::uint32_t p = group.primes[k];
            for (std::uint32_t b = (p - 1) / 2; b < 32 * group.words; b += p)
                pattern[b >> 5] &= clear_mask[b & 31];
        }
        at += group.words;
    }
    patterns_ready = true;
}

// Sets words [first, first + count) of the bitmap to the AND of all
// patterns, four patterns per pass over the segment. Each pass goes in runs
// that end where one of its patterns wraps, so the inner loop is plain and
// vectorises; the first pass stores, the later ones AND.
void presieve(std::uint32_t first, std::uint32_t count)
{
    std::uint32_t* const segment = bitmap + first;
    for (std::uint32_t g0 = 0; g0 < PRESIEVE_GROUP_COUNT; g0 += 4) {
        // A pass of fewer than four groups repeats its last one: ANDing a
        // pattern twice changes nothing.
        const std::uint32_t* in[4];
        std::uint32_t period[4];
        std::uint32_t phase[4];
        for (std::uint32_t k = 0; k < 4; ++k) {
            const std::uint32_t g =
                g0 + k < PRESIEVE_GROUP_COUNT ? g0 + k : PRESIEVE_GROUP_COUNT - 1;
            period[k] = PRESIEVE_GROUPS[g].words;
            phase[k] = first % period[k];
            in[k] = pattern_words + pattern_start[g];
        }
        for (std::uint32_t done = 0; done < count;) {
            std::uint32_t run = count - done;
            for (std::uint32_t k = 0; k < 4; ++k)
                if (period[k] - phase[k] < run)
                    run = period[k] - phase[k];
            std::uint32_t* const out = segment + done;
            const std::uint32_t* const a = in[0] + phase[0];
            const std::uint32_t* const b = in[1] + phase[1];
            const std::uint32_t* const c = in[2] + phase[2];
            const std::uint32_t* const d = in[3] + phase[3];
            if (g0 == 0)
                for (std::uint32_t w = 0; w < run; ++w)
                    out[w] = a[w] & b[w] & c[w] & d[w];
            else
                for (std::uint32_t w = 0; w < run; ++w)
                    out[w] &= a[w] & b[w] & c[w] & d[w];
            done += run;
            for (std::uint32_t k = 0; k < 4; ++k) {
                phase[k] += run;
                if (phase[k] == period[k])
                    phase[k] = 0;
            }
        }
    }
}

// ---- Sieving primes ----------------------------------------------------

// The root of the largest table's last number: 64031^2 <= 4,100,000,063.
constexpr std::uint32_t MAX_ROOT = 64031;
// The odd primes below 2^16 are 6,541: enough for every root.
constexpr std::uint32_t MAX_SIEVING_PRIMES = 6541;

// Steps between the odd multiples p*q with q prime to 30, in bits (q / 2
// steps): q runs through 1, 7, 11, 13, 17, 19, 23, 29 (mod 30).
constexpr std::uint32_t WHEEL_STEP[8] = {3, 2, 1, 2, 1, 2, 3, 1};

// Position in the wheel of each residue mod 30 that is prime to 30.
constexpr std::uint8_t wheel_index_of(std::uint32_t residue)
{
    constexpr std::uint32_t RESIDUES[8] = {1, 7, 11, 13, 17, 19, 23, 29};
    for (std::uint8_t i = 0; i < 8; ++i)
        if (RESIDUES[i] == residue)
            return i;
    return 0;
}

std::uint32_t sieving_prime[MAX_SIEVING_PRIMES];
// The bit of the next multiple each prime crosses off, and its wheel place.
std::uint32_t next_bit[MAX_SIEVING_PRIMES];
std::uint8_t next_wheel[MAX_SIEVING_PRIMES];

// Fills sieving_prime with the primes from FIRST_CROSSING_PRIME to `root`
// and returns their count. A small plain sieve: a few thousand numbers.
std::uint32_t find_sieving_primes(std::uint32_t root)
{
    static bool composite[MAX_ROOT + 1];
    for (std::uint32_t n = 0; n <= root; ++n)
        composite[n] = false;
    std::uint32_t count = 0;
    for (std::uint32_t n = 3; n <= root; n += 2) {
        if (composite[n])
            continue;
        for (std::uint32_t m = n * n; m <= root; m += 2 * n)
            composite[m] = true;
        if (n >= FIRST_CROSSING_PRIME) {
            sieving_prime[count] = n;
            next_bit[count] = (n * n - 1) / 2;  // p*p first: q = p, n*n < 2^32
            next_wheel[count] = wheel_index_of(n % 30);
            ++count;
        }
    }
    return count;
}

// ---- Crossing off in blocks of eight wheel turns ------------------------
//
// Eight wheel turns advance 8 * 15p = 120p bits, exactly 15p bytes. With
// p = 8u + R and a block starting at a bit with byte phase A, the crossing
// for the wheel offset k (one of 15t + {0, 3, 5, 6, 8, 9, 11, 14}, t < 8)
// lies in byte u*k + (A + R*k) / 8 at bit (A + R*k) % 8 of the block: for
// each (R, A) the byte offsets beyond u*k and the masks are constants, so
// each crossing is a single AND of a byte with an immediate. The bytes are
// those of the bitmap in the file's order (bit 8j + b is bit b of byte j),
// taken through file_byte.

template <unsigned R, unsigned A, unsigned T, unsigned C>
inline void cross_byte(unsigned char* turn_start, std::size_t uc)
{
    constexpr unsigned K = 15 * T + C;
    constexpr unsigned BIT = A + R * K;
    file_byte(turn_start + uc + BIT / 8) &= static_cast<unsigned char>(~(1u << (BIT % 8)));
}

template <unsigned R, unsigned A, unsigned T>
inline void cross_turn(unsigned char* turn_start, std::size_t u3, std::size_t u5, std::size_t u6,
                       std::size_t u8, std::size_t u9, std::size_t u11, std::size_t u14)
{
    cross_byte<R, A, T, 0>(turn_start, 0);
    cross_byte<R, A, T, 3>(turn_start, u3);
    cross_byte<R, A, T, 5>(turn_start, u5);
    cross_byte<R, A, T, 6>(turn_start, u6);
    cross_byte<R, A, T, 8>(turn_start, u8);
    cross_byte<R, A, T, 9>(turn_start, u9);
    cross_byte<R, A, T, 11>(turn_start, u11);
    cross_byte<R, A, T, 14>(turn_start, u14);
}

// Crosses off `blocks` whole blocks of p from the byte `start`, whose first
// crossing has the byte phase A; p = 8u + R.
template <unsigned R, unsigned A>
void cross_blocks(unsigned char* start, std::uint32_t blocks, std::uint32_t p)
{
    const std::size_t u = p >> 3;
    const std::size_t turn = 15 * u;  // the whole bytes of 15p bits
    const std::size_t u3 = 3 * u, u5 = 5 * u, u6 = 6 * u, u8 = 8 * u;
    const std::size_t u9 = 9 * u, u11 = 11 * u, u14 = 14 * u;
    for (; blocks > 0; --blocks) {
        cross_turn<R, A, 0>(start, u3, u5, u6, u8, u9, u11, u14);
        cross_turn<R, A, 1>(start + turn, u3, u5, u6, u8, u9, u11, u14);
        cross_turn<R, A, 2>(start + 2 * turn, u3, u5, u6, u8, u9, u11, u14);
        cross_turn<R, A, 3>(start + 3 * turn, u3, u5, u6, u8, u9, u11, u14);
        cross_turn<R, A, 4>(start + 4 * turn, u3, u5, u6, u8, u9, u11, u14);
        cross_turn<R, A, 5>(start + 5 * turn, u3, u5, u6, u8, u9, u11, u14);
        cross_turn<R, A, 6>(start + 6 * turn, u3, u5, u6, u8, u9, u11, u14);
        cross_turn<R, A, 7>(start + 7 * turn, u3, u5, u6, u8, u9, u11, u14);
        start += 15 * static_cast<std::size_t>(p);
    }
}

using block_crosser = void (*)(unsigned char*, std::uint32_t, std::uint32_t);

// By (p mod 8) / 2 and the byte phase of the block's first crossing.
#define ZERKA_BLOCK_ROW(R)                                                                         \
    {                                                                                              \
        &cross_blocks<R, 0>, &cross_blocks<R, 1>, &cross_blocks<R, 2>, &cross_blocks<R, 3>,        \
            &cross_blocks<R, 4>, &cross_blocks<R, 5>, &cross_blocks<R, 6>, &cross_blocks<R, 7>     \
    }
constexpr block_crosser BLOCK_CROSSERS[4][8] = {ZERKA_BLOCK_ROW(1), ZERKA_BLOCK_ROW(3),
                                                ZERKA_BLOCK_ROW(5), ZERKA_BLOCK_ROW(7)};
#undef ZERKA_BLOCK_ROW

// Crosses off the multiples of p in the segment of `limit` bits whose first
// bit is `base`, from the bit `bit` with the wheel at `wheel`; leaves both
// at the first multiple past the segment.
inline void cross_off(std::uint32_t* segment, std::uint32_t limit, std::uint32_t p,
                      std::uint32_t& bit, std::uint8_t& wheel, std::uint32_t base)
{
    std::uint32_t at = bit - base;
    std::uint32_t w = wheel;
    // Up to the start of a wheel turn.
    while (w != 0 && at < limit) {
        segment[at >> 5] &= clear_mask[at & 31];
        at += WHEEL_STEP[w] * p;
        w = (w + 1) & 7;
    }
    if (w == 0) {
        // Whole blocks of eight turns, while a block's last crossing (at
        // 119p) lies inside the segment.
        if (at + 119 * p < limit) {
            const std::uint32_t blocks = (limit - 1 - (at + 119 * p)) / (120 * p) + 1;
            BLOCK_CROSSERS[(p & 7) >> 1][at & 7](
                reinterpret_cast<unsigned char*>(segment) + (at >> 3), blocks, p);
            at += blocks * 120 * p;
        }
        // Whole turns: 8 multiples at the bit offsets 0, 3, 5, 6, 8, 9, 11
        // and 14 times p, then on by 15p.
        const std::uint32_t p3 = 3 * p, p5 = 5 * p, p6 = 6 * p, p8 = 8 * p;
        const std::uint32_t p9 = 9 * p, p11 = 11 * p, p14 = 14 * p, p15 = 15 * p;
        while (at + p14 < limit) {
            segment[at >> 5] &= clear_mask[at & 31];
            segment[(at + p3) >> 5] &= clear_mask[(at + p3) & 31];
            segment[(at + p5) >> 5] &= clear_mask[(at + p5) & 31];
            segment[(at + p6) >> 5] &= clear_mask[(at + p6) & 31];
            segment[(at + p8) >> 5] &= clear_mask[(at + p8) & 31];
            segment[(at + p9) >> 5] &= clear_mask[(at + p9) & 31];
            segment[(at + p11) >> 5] &= clear_mask[(at + p11) & 31];
            segment[(at + p14) >> 5] &= clear_mask[(at + p14) & 31];
            at += p15;
        }
        while (at < limit) {
            segment[at >> 5] &= clear_mask[at & 31];
            at += WHEEL_STEP[w] * p;
            w = (w + 1) & 7;
        }
    }
    bit = at + base;
    wheel = static_cast<std::uint8_t>(w);
}

}  // namespace

void sieve_table(std::uint32_t max)
{
    const std::uint32_t words = static_cast<std::uint32_t>(word_of(max)) + 1;
    // 64*W + 63 is never a perfect square, so truncating the root is exact.
    const auto root = static_cast<std::uint32_t>(std::sqrt(static_cast<double>(max | 63u)));
    const std::uint32_t prime_count = find_sieving_primes(root);
    if (!patterns_ready)
        build_patterns();

    std::uint32_t small = 0;  // the primes sieved in L1-sized parts of a segment
    while (small < prime_count && sieving_prime[small] < SMALL_PRIME_LIMIT)
        ++small;

    std::uint32_t active = 0;  // primes whose square lies below the segment's end
    for (std::uint32_t first = 0; first < words; first += SEGMENT_WORDS) {
        const std::uint32_t count = words - first < SEGMENT_WORDS ? words - first : SEGMENT_WORDS;
        const std::uint32_t base = 32 * first;  // below 2^31 for every table
        const std::uint32_t limit = 32 * count;
        while (active < prime_count && next_bit[active] - base < limit)
            ++active;
        const std::uint32_t active_small = active < small ? active : small;

        // Small primes hit every cache line many times: sieve them while
        // each part is fresh from the presieve and still in L1.
        for (std::uint32_t part = first; part < first + count; part += PART_WORDS) {
            const std::uint32_t part_count =
                first + count - part < PART_WORDS ? first + count - part : PART_WORDS;
            presieve(part, part_count);
            if (part == 0) {
                // The patterns cleared the presieve primes themselves and left 1.
                for (const presieve_group& group : PRESIEVE_GROUPS)
                    for (std::uint32_t k = 0; k < group.count; ++k) {
                        const std::uint32_t b = (group.primes[k] - 1) / 2;
                        if (b < 32 * part_count)
                            bitmap[b >> 5] |= bit_mask[b & 31];
                    }
                bitmap[0] &= clear_mask[0];
            }
            for (std::uint32_t k = 0; k < active_small; ++k)
                cross_off(bitmap + part, 32 * part_count, sieving_prime[k], next_bit[k],
                          next_wheel[k], 32 * part);
        }
        for (std::uint32_t k = active_small; k < active; ++k)
            cross_off(bitmap + first, limit, sieving_prime[k], next_bit[k], next_wheel[k], base);
    }
}

void generate_table(std::uint32_t max, const char* path)
{
    const std::uint32_t t0 = ms_count();
    advise_huge_pages();
    sieve_table(max);
    const std::uint32_t t1 = ms_count();
    print("%u msec\n", t1 - t0);

    const int fd = open_table_for_writing(path);
    write_table(fd, path, bitmap, static_cast<std::uint32_t>(word_of(max)) + 1);
    close_written_table(fd, path);
}
