// Crossing off in the sieve sieve with a mod-30 wheel, a whole turn at a time.
//
// With p = 30a + r, the multiple p*q (q = 30b + s, both prime to 30) lies in
// byte 30ab + as + rb + rs / 30 at the bit of rs mod 30. So for each class r
// the steps from one multiple to the next are a * gap + a constant carry, and
// in a whole turn of the wheel (q from 30b + 1 to 30b + 29) the eight
// crossings lie at a * (s - 1) + rs / 30 bytes from the first, with constant
// masks: each is one AND of a byte with an immediate. A turn advances p
// bytes. One crosser per class is made from a template. A prime always
// stands at the first byte of a turn, so its crossing needs neither an entry
// place nor a test per crossing; the sieve lets the last turn of a run reach
// into bytes that are preset already.
#include "table/generate/crossing.hpp"

#include "table/layout.hpp"

namespace {

// Gaps between the consecutive residues prime to 30, 1 -> 7 -> ... -> 31.
constexpr std::uint32_t GAP[8] = {6, 4, 2, 4, 2, 4, 6, 2};

// For class R (r = RESIDUES[R]) and wheel place j: the mask that clears the
// bit of the multiple p*q with q = RESIDUES[j] (mod 30), and the carry of the
// step to the next place.
struct wheel_table {
    std::uint8_t clear[8][8];
    std::uint8_t carry[8][8];
};

constexpr wheel_table make_wheel_table()
{
    wheel_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        for (std::uint32_t j = 0; j < 8; ++j) {
            const std::uint32_t r = RESIDUES[c];
            const std::uint32_t rest = r * RESIDUES[j] % 30;
            t.clear[c][j] = static_cast<std::uint8_t>(clear_mask[residue_index(rest)]);
            t.carry[c][j] = static_cast<std::uint8_t>((rest + r * GAP[j]) / 30);
        }
    return t;
}
constexpr wheel_table WHEEL = make_wheel_table();

// Crosses off the multiples of p (of class C) from the sieve byte `next`,
// the first of a turn of the wheel, a whole turn at a time while a turn
// starts below `end`, and leaves `next` at the first turn from `end` on. The
// last turn reaches past `end` by less than p bytes.
template <std::uint32_t C>
void cross_class(std::uint8_t* sieve, std::uint32_t end, std::uint32_t p, std::uint32_t& next)
{
    const std::uint32_t a = p / 30;
    // The offset of wheel place j from the turn's first byte.
    const std::uint32_t o1 = a * GAP[0] + WHEEL.carry[C][0];
    const std::uint32_t o2 = o1 + a * GAP[1] + WHEEL.carry[C][1];
    const std::uint32_t o3 = o2 + a * GAP[2] + WHEEL.carry[C][2];
    const std::uint32_t o4 = o3 + a * GAP[3] + WHEEL.carry[C][3];
    const std::uint32_t o5 = o4 + a * GAP[4] + WHEEL.carry[C][4];
    const std::uint32_t o6 = o5 + a * GAP[5] + WHEEL.carry[C][5];
    const std::uint32_t o7 = o6 + a * GAP[6] + WHEEL.carry[C][6];
    std::uint32_t at = next;
    for (; at < end; at += p) {
        sieve[at] &= WHEEL.clear[C][0];
        sieve[at + o1] &= WHEEL.clear[C][1];
        sieve[at + o2] &= WHEEL.clear[C][2];
        sieve[at + o3] &= WHEEL.clear[C][3];
        sieve[at + o4] &= WHEEL.clear[C][4];
        sieve[at + o5] &= WHEEL.clear[C][5];
        sieve[at + o6] &= WHEEL.clear[C][6];
        sieve[at + o7] &= WHEEL.clear[C][7];
    }
    next = at;
}

// Crosses off for the entries from `first` to before `end_entry`, all of
// class C.
template <std::uint32_t C>
void cross_class_run(std::uint8_t* sieve, std::uint32_t end, std::uint32_t first,
                     std::uint32_t end_entry)
{
    for (std::uint32_t k = first; k < end_entry; ++k)
        cross_class<C>(sieve, end, sieving_prime[k], next_byte[k]);
}

using crosser = void (*)(std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t);
constexpr crosser CROSSERS[PRIME_CLASSES] = {
    &cross_class_run<0>, &cross_class_run<1>, &cross_class_run<2>, &cross_class_run<3>,
    &cross_class_run<4>, &cross_class_run<5>, &cross_class_run<6>, &cross_class_run<7>};

// By p mod 30: the class of p (unused places for residues not prime to 30).
struct class_table {
    std::uint8_t of[30];
};
constexpr class_table make_class_table()
{
    class_table t{};
    for (std::uint32_t c = 0; c < 8; ++c)
        t.of[RESIDUES[c]] = static_cast<std::uint8_t>(c);
    return t;
}
constexpr class_table CLASS = make_class_table();

}  // namespace

// A prime starts at the turn that holds its square, whose first multiple is
// p * (p / 30 * 30 + 1): that must not be p itself.
static_assert(FIRST_CROSSING_PRIME / 30 * 30 + 1 > 1, "no prime crosses itself off");

std::uint32_t sieving_prime[MAX_SIEVING_PRIMES];
std::uint32_t next_byte[MAX_SIEVING_PRIMES];
std::uint32_t class_first[PRIME_CLASSES + 1];

void find_sieving_primes(std::uint32_t root)
{
    static bool composite[MAX_ROOT + 1];
    for (std::uint32_t n = 0; n <= root; ++n)
        composite[n] = false;
    // Pass 1 finds the primes and counts each class; pass 2 places them,
    // ascending within their class.
    std::uint32_t place[PRIME_CLASSES + 1] = {};
    for (std::uint32_t n = 3; n <= root; n += 2) {
        if (composite[n])
            continue;
        for (std::uint32_t m = n * n; m <= root; m += 2 * n)
            composite[m] = true;
        if (n >= FIRST_CROSSING_PRIME)
            ++place[CLASS.of[n % 30] + 1];
    }
    for (std::uint32_t c = 0; c < PRIME_CLASSES; ++c)
        place[c + 1] += place[c];
    for (std::uint32_t c = 0; c <= PRIME_CLASSES; ++c)
        class_first[c] = place[c];
    for (std::uint32_t n = FIRST_CROSSING_PRIME; n <= root; n += 2) {
        if (composite[n])
            continue;
        const std::uint32_t c = CLASS.of[n % 30];
        const std::uint32_t k = place[c]++;
        sieving_prime[k] = n;
        // From the turn of q = p, whose q below p give composite multiples
        // too, since its first q is above 1: n * q < n * n < 2^32.
        next_byte[k] = n * (n / 30 * 30 + 1) / 30;
    }
}

void cross_off(std::uint8_t* sieve, std::uint32_t end, std::uint32_t c, std::uint32_t first,
               std::uint32_t end_entry)
{
    if (first < end_entry)
        CROSSERS[c](sieve, end, first, end_entry);
}
