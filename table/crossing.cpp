// Crossing off in the held sieve with a mod-30 wheel.
//
// With p = 30a + r, the multiple p*q (q = 30b + s, both prime to 30) lies in
// byte 30ab + as + rb + rs / 30 at the bit of rs mod 30. So for each class r
// the steps from one multiple to the next are a * gap + a constant carry, and
// in a whole turn of the wheel (q from 30b + 1 to 30b + 29) the eight
// crossings lie at a * (s - 1) + rs / 30 bytes from the first, with constant
// masks: each is one AND of a byte with an immediate. A turn advances p
// bytes. One crosser per class is made from a template.
#include "table/crossing.hpp"

#include "table/held.hpp"
#include "table/presieve.hpp"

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
            t.clear[c][j] = static_cast<std::uint8_t>(~(1u << residue_index(rest)));
            t.carry[c][j] = static_cast<std::uint8_t>((rest + r * GAP[j]) / 30);
        }
    return t;
}
constexpr wheel_table WHEEL = make_wheel_table();

template <std::uint32_t C>
void cross_class(std::uint8_t* held, std::uint32_t end, std::uint32_t p, std::uint32_t& next,
                 std::uint8_t& wheel)
{
    constexpr std::uint32_t R = RESIDUES[C];
    const std::uint32_t a = p / 30;
    std::uint32_t at = next;
    std::uint32_t j = wheel;
    // Single steps up to the start of a turn.
    while (j != 0 && at < end) {
        held[at] &= WHEEL.clear[C][j];
        at += a * GAP[j] + WHEEL.carry[C][j];
        j = (j + 1) & 7;
    }
    if (j == 0) {
        const std::uint32_t o1 = a * 6 + R * 7 / 30, o2 = a * 10 + R * 11 / 30;
        const std::uint32_t o3 = a * 12 + R * 13 / 30, o4 = a * 16 + R * 17 / 30;
        const std::uint32_t o5 = a * 18 + R * 19 / 30, o6 = a * 22 + R * 23 / 30;
        const std::uint32_t o7 = a * 28 + R * 29 / 30;
        // Whole turns while a turn's last crossing lies before `end`.
        while (at + o7 < end) {
            held[at] &= WHEEL.clear[C][0];
            held[at + o1] &= WHEEL.clear[C][1];
            held[at + o2] &= WHEEL.clear[C][2];
            held[at + o3] &= WHEEL.clear[C][3];
            held[at + o4] &= WHEEL.clear[C][4];
            held[at + o5] &= WHEEL.clear[C][5];
            held[at + o6] &= WHEEL.clear[C][6];
            held[at + o7] &= WHEEL.clear[C][7];
            at += p;
        }
        while (at < end) {
            held[at] &= WHEEL.clear[C][j];
            at += a * GAP[j] + WHEEL.carry[C][j];
            j = (j + 1) & 7;
        }
    }
    next = at;
    wheel = static_cast<std::uint8_t>(j);
}

using crosser = void (*)(std::uint8_t*, std::uint32_t, std::uint32_t, std::uint32_t&,
                         std::uint8_t&);
constexpr crosser CROSSERS[8] = {&cross_class<0>, &cross_class<1>, &cross_class<2>,
                                 &cross_class<3>, &cross_class<4>, &cross_class<5>,
                                 &cross_class<6>, &cross_class<7>};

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

std::uint32_t sieving_prime[MAX_SIEVING_PRIMES];
std::uint32_t next_byte[MAX_SIEVING_PRIMES];
std::uint8_t next_wheel[MAX_SIEVING_PRIMES];

std::uint32_t find_sieving_primes(std::uint32_t root)
{
    // The root of the largest table's last number: 64031^2 <= 4,100,000,063.
    constexpr std::uint32_t MAX_ROOT = 64031;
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
            next_byte[count] = n * n / 30;  // q = p first; n * n < 2^32
            next_wheel[count] = CLASS.of[n % 30];
            ++count;
        }
    }
    return count;
}

void cross_off(std::uint8_t* held, std::uint32_t end, std::uint32_t k)
{
    const std::uint32_t p = sieving_prime[k];
    CROSSERS[CLASS.of[p % 30]](held, end, p, next_byte[k], next_wheel[k]);
}
