// The presieve. The odd multiples of a prime p fall on the held bytes with a
// period of p bytes (30p numbers), so a group of primes with product Q has a
// pattern of Q bytes: byte k of the held sieve is pattern byte k mod Q. Each
// pattern is stored with its first PATTERN_RUN bytes repeated after it, so a
// run of that many bytes can be read from any phase without wrapping. A
// pass ANDs eight patterns at a time into the bytes, which the compiler
// turns into wide vector loads and stores.
#include "table/presieve.hpp"

#include "table/cpu.hpp"
#include "table/held.hpp"
#include "table/tuning.hpp"

namespace {

constexpr bool is_prime(std::uint32_t n)
{
    if (n < 2)
        return false;
    for (std::uint32_t d = 2; d * d <= n; ++d)
        if (n % d == 0)
            return false;
    return true;
}

constexpr std::uint32_t MAX_GROUPS = 64;

// The presieve primes, gathered greedily into groups whose product stays
// within PATTERN_PRODUCT_LIMIT.
struct presieve_plan {
    std::uint32_t group_count = 0;
    std::uint32_t product[MAX_GROUPS] = {};
    std::uint32_t offset[MAX_GROUPS] = {};  // where the group's pattern starts
    std::uint32_t total_bytes = 0;
    std::uint32_t prime_count = 0;
    std::uint32_t primes[MAX_GROUPS * 4] = {};
    std::uint32_t group_of[MAX_GROUPS * 4] = {};
    std::uint32_t first_crossing_prime = 0;
};

constexpr presieve_plan make_plan()
{
    presieve_plan plan{};
    std::uint32_t product = 1;
    for (std::uint32_t p = 7; p <= PRESIEVE_LAST_PRIME; ++p) {
        if (!is_prime(p))
            continue;
        if (product > 1 && product * p > PATTERN_PRODUCT_LIMIT) {
            plan.product[plan.group_count++] = product;
            product = 1;
        }
        product *= p;
        plan.group_of[plan.prime_count] = plan.group_count;
        plan.primes[plan.prime_count++] = p;
    }
    plan.product[plan.group_count++] = product;
    for (std::uint32_t g = 0; g < plan.group_count; ++g) {
        plan.offset[g] = plan.total_bytes;
        plan.total_bytes += plan.product[g] + PATTERN_RUN;
    }
    plan.first_crossing_prime = PRESIEVE_LAST_PRIME + 1;
    while (!is_prime(plan.first_crossing_prime))
        ++plan.first_crossing_prime;
    return plan;
}
constexpr presieve_plan PLAN = make_plan();
static_assert(PLAN.group_count <= MAX_GROUPS, "room for the groups");
static_assert(PLAN.primes[PLAN.prime_count - 1] / 30 < CHUNK_BYTES,
              "the presieve primes lie in the first chunk");

std::uint8_t pattern_bytes[PLAN.total_bytes];
bool patterns_ready = false;

void build_patterns()
{
    for (std::uint32_t g = 0; g < PLAN.group_count; ++g) {
        std::uint8_t* pattern = pattern_bytes + PLAN.offset[g];
        const std::uint32_t length = PLAN.product[g] + PATTERN_RUN;
        for (std::uint32_t k = 0; k < length; ++k)
            pattern[k] = 0xFF;
        for (std::uint32_t i = 0; i < PLAN.prime_count; ++i) {
            if (PLAN.group_of[i] != g)
                continue;
            // The multiples of p with residue RESIDUES[j] sit on every p-th
            // byte, from the first k with p | 30k + RESIDUES[j].
            const std::uint32_t p = PLAN.primes[i];
            for (std::uint32_t j = 0; j < 8; ++j) {
                std::uint32_t k = 0;
                while ((30 * k + RESIDUES[j]) % p != 0)
                    ++k;
                for (; k < length; k += p)
                    pattern[k] = static_cast<std::uint8_t>(pattern[k] & ~(1u << j));
            }
        }
    }
    patterns_ready = true;
}

// out[i] = (or &=) the AND of the eight patterns' bytes i. The pointers are
// declared unaliased so that the loops become wide vector code.
ZERKA_VECTOR_CLONES
void and_patterns(std::uint8_t* __restrict out, const std::uint8_t* const* in, std::uint32_t run,
                  bool store)
{
    const std::uint8_t* __restrict a = in[0];
    const std::uint8_t* __restrict b = in[1];
    const std::uint8_t* __restrict c = in[2];
    const std::uint8_t* __restrict d = in[3];
    const std::uint8_t* __restrict e = in[4];
    const std::uint8_t* __restrict f = in[5];
    const std::uint8_t* __restrict g = in[6];
    const std::uint8_t* __restrict h = in[7];
    if (store)
        for (std::uint32_t i = 0; i < run; ++i)
            out[i] = a[i] & b[i] & c[i] & d[i] & e[i] & f[i] & g[i] & h[i];
    else
        for (std::uint32_t i = 0; i < run; ++i)
            out[i] &= a[i] & b[i] & c[i] & d[i] & e[i] & f[i] & g[i] & h[i];
}

}  // namespace

const std::uint32_t FIRST_CROSSING_PRIME = PLAN.first_crossing_prime;

void presieve(std::uint8_t* held, std::uint32_t first, std::uint32_t count)
{
    if (!patterns_ready)
        build_patterns();
    for (std::uint32_t g0 = 0; g0 < PLAN.group_count; g0 += 8) {
        for (std::uint32_t done = 0; done < count;) {
            const std::uint32_t run = count - done < PATTERN_RUN ? count - done : PATTERN_RUN;
            // A pass of fewer than eight groups repeats its last one: ANDing
            // a pattern twice changes nothing.
            const std::uint8_t* in[8];
            for (std::uint32_t k = 0; k < 8; ++k) {
                const std::uint32_t g = g0 + k < PLAN.group_count ? g0 + k : PLAN.group_count - 1;
                in[k] = pattern_bytes + PLAN.offset[g] + (first + done) % PLAN.product[g];
            }
            and_patterns(held + first + done, in, run, g0 == 0);
            done += run;
        }
    }
}

void restore_presieve_primes(std::uint8_t* held)
{
    for (std::uint32_t i = 0; i < PLAN.prime_count; ++i) {
        const std::uint32_t p = PLAN.primes[i];
        held[p / 30] = static_cast<std::uint8_t>(held[p / 30] | 1u << residue_index(p % 30));
    }
    held[0] = static_cast<std::uint8_t>(held[0] & ~1u);  // 1 is not prime
}
