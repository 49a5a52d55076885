// SPDX-License-Identifier: BSD-2-Clause
// The presieve. The odd multiples of a prime p fall on the mod-30 bytes with
// a period of p bytes (30p numbers), so primes with product Q make one
// pattern of Q bytes: byte k of the sieve is pattern byte k mod Q. Each
// pattern is stored with its first PATTERN_STRETCH bytes repeated after it, so a
// stretch of that many bytes can be read from any phase without wrapping. A
// pass ANDs eight patterns at a time into the bytes, which the compiler
// turns into wide vector loads and stores.
#include "table/generate/presieve.hpp"

#include "process/memory.hpp"
#include "table/generate/presieve_loop.hpp"
#include "table/layout.hpp"

#include <pthread.h>

namespace zerka::internal {

namespace {

constexpr std::uint32_t MAX_PATTERNS = 64;

// The presieve primes, gathered greedily into patterns, each of primes
// whose product stays within PATTERN_PRODUCT_LIMIT.
struct presieve_plan {
    std::uint32_t pattern_count = 0;
    std::uint32_t product[MAX_PATTERNS] = {};
    std::uint32_t offset[MAX_PATTERNS] = {};  // where the pattern starts
    std::uint32_t total_bytes = 0;
    std::uint32_t prime_count = 0;
    std::uint32_t primes[MAX_PATTERNS * 4] = {};
    std::uint32_t pattern_of[MAX_PATTERNS * 4] = {};
};

constexpr presieve_plan make_plan()
{
    presieve_plan plan{};
    std::uint32_t product = 1;
    for (std::uint32_t p = 7; p <= PRESIEVE_LAST_PRIME; ++p) {
        if (!is_prime(p))
            continue;
        if (product > 1 && product * p > PATTERN_PRODUCT_LIMIT) {
            plan.product[plan.pattern_count++] = product;
            product = 1;
        }
        product *= p;
        plan.pattern_of[plan.prime_count] = plan.pattern_count;
        plan.primes[plan.prime_count++] = p;
    }
    plan.product[plan.pattern_count++] = product;
    for (std::uint32_t g = 0; g < plan.pattern_count; ++g) {
        plan.offset[g] = plan.total_bytes;
        plan.total_bytes += plan.product[g] + PATTERN_STRETCH;
    }
    return plan;
}
constexpr presieve_plan PLAN = make_plan();
static_assert(PLAN.pattern_count <= MAX_PATTERNS, "room for the patterns");
static_assert(PLAN.primes[PLAN.prime_count - 1] == PRESIEVE_LAST_PRIME,
              "the last presieve prime is prime");
static_assert(PLAN.primes[PLAN.prime_count - 1] / 30 < CHUNK_BYTES,
              "the presieve primes lie in the first chunk");

std::uint8_t pattern_bytes[PLAN.total_bytes];

// Once a process, whichever thread is first: the library may sieve on many
// threads at once.
pthread_once_t patterns_made = PTHREAD_ONCE_INIT;

void make_patterns()
{
    // Every byte is written below: its pages made in one call cost a
    // fraction of a fault each.
    populate_memory(pattern_bytes, sizeof pattern_bytes);
    for (std::uint32_t g = 0; g < PLAN.pattern_count; ++g) {
        std::uint8_t* pattern = pattern_bytes + PLAN.offset[g];
        const std::uint32_t length = PLAN.product[g] + PATTERN_STRETCH;
        for (std::uint32_t k = 0; k < length; ++k)
            pattern[k] = 0xFF;
        for (std::uint32_t i = 0; i < PLAN.prime_count; ++i) {
            if (PLAN.pattern_of[i] != g)
                continue;
            // The multiples of p with residue RESIDUES[j] sit on every p-th
            // byte, from the first k with p | 30k + RESIDUES[j].
            const std::uint32_t p = PLAN.primes[i];
            for (std::uint32_t j = 0; j < 8; ++j) {
                std::uint32_t k = 0;
                while ((30 * k + RESIDUES[j]) % p != 0)
                    ++k;
                for (; k < length; k += p)
                    pattern[k] = static_cast<std::uint8_t>(pattern[k] & clear_mask[j]);
            }
        }
    }
}

}  // namespace

void prepare_presieve()
{
    (void)pthread_once(&patterns_made, &make_patterns);
}

void and_patterns_portable(std::uint8_t* out, const std::uint8_t* const* in, std::uint32_t stretch,
                           bool store)
{
    and_patterns_inline(out, in, stretch, store);
}

void presieve(std::uint8_t* sieve, std::uint32_t first, std::uint32_t count, std::uint64_t base)
{
    static const pattern_and and_patterns = choose_version(PRESIEVE_VERSIONS).loops.and_patterns;
    for (std::uint32_t g0 = 0; g0 < PLAN.pattern_count; g0 += 8) {
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t stretch =
                count - done < PATTERN_STRETCH ? count - done : PATTERN_STRETCH;
            // A pass of fewer than eight patterns repeats its last one: ANDing
            // a pattern twice changes nothing.
            const std::uint8_t* in[8];
            const std::uint64_t at = base + first + done;
            for (std::uint32_t k = 0; k < 8; ++k) {
                const std::uint32_t g =
                    g0 + k < PLAN.pattern_count ? g0 + k : PLAN.pattern_count - 1;
                in[k] = pattern_bytes + PLAN.offset[g] + at % PLAN.product[g];
            }
            and_patterns(sieve + first + done, in, stretch, g0 == 0);
            done += stretch;
        }
    }
}

void restore_presieve_primes(std::uint8_t* sieve, std::uint64_t base, std::uint32_t first,
                             std::uint32_t end)
{
    const auto within = [&](std::uint32_t byte) {
        return byte >= base + first && byte < base + end;
    };
    for (std::uint32_t i = 0; i < PLAN.prime_count; ++i) {
        const std::uint32_t p = PLAN.primes[i];
        if (within(p / 30)) {
            std::uint8_t& byte = sieve[p / 30 - base];
            byte = static_cast<std::uint8_t>(byte | bit_mask[residue_index(p % 30)]);
        }
    }
    if (within(0))
        sieve[0] = static_cast<std::uint8_t>(sieve[0] & clear_mask[0]);  // 1 is not prime
}

}  // namespace zerka::internal
