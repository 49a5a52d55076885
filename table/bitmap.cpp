// The one prime bitmap of the process and its constant mask tables.
#include "table/bitmap.hpp"

#include <sys/mman.h>

#include <cstddef>

// Static storage, so it is all zero at start and nothing is allocated.
alignas(64) std::uint32_t bitmap[BITMAP_WORDS];

// Entry k of bit_mask is 1 << k; entry k of clear_mask is its complement.
// clang-format off
const std::uint32_t bit_mask[32] = {
    0x00000001u, 0x00000002u, 0x00000004u, 0x00000008u,
    0x00000010u, 0x00000020u, 0x00000040u, 0x00000080u,
    0x00000100u, 0x00000200u, 0x00000400u, 0x00000800u,
    0x00001000u, 0x00002000u, 0x00004000u, 0x00008000u,
    0x00010000u, 0x00020000u, 0x00040000u, 0x00080000u,
    0x00100000u, 0x00200000u, 0x00400000u, 0x00800000u,
    0x01000000u, 0x02000000u, 0x04000000u, 0x08000000u,
    0x10000000u, 0x20000000u, 0x40000000u, 0x80000000u
};

const std::uint32_t clear_mask[32] = {
    0xFFFFFFFEu, 0xFFFFFFFDu, 0xFFFFFFFBu, 0xFFFFFFF7u,
    0xFFFFFFEFu, 0xFFFFFFDFu, 0xFFFFFFBFu, 0xFFFFFF7Fu,
    0xFFFFFEFFu, 0xFFFFFDFFu, 0xFFFFFBFFu, 0xFFFFF7FFu,
    0xFFFFEFFFu, 0xFFFFDFFFu, 0xFFFFBFFFu, 0xFFFF7FFFu,
    0xFFFEFFFFu, 0xFFFDFFFFu, 0xFFFBFFFFu, 0xFFF7FFFFu,
    0xFFEFFFFFu, 0xFFDFFFFFu, 0xFFBFFFFFu, 0xFF7FFFFFu,
    0xFEFFFFFFu, 0xFDFFFFFFu, 0xFBFFFFFFu, 0xF7FFFFFFu,
    0xEFFFFFFFu, 0xDFFFFFFFu, 0xBFFFFFFFu, 0x7FFFFFFFu
};
// clang-format on

void advise_huge_pages()
{
    // Only the 2 MiB pages that lie wholly inside the array can be huge.
    constexpr std::size_t HUGE_PAGE = std::size_t{2} << 20;
    auto* const first = reinterpret_cast<unsigned char*>(bitmap);
    const std::size_t misalignment = reinterpret_cast<std::uintptr_t>(first) % HUGE_PAGE;
    const std::size_t skip = misalignment == 0 ? 0 : HUGE_PAGE - misalignment;
    const std::size_t length = (sizeof bitmap - skip) / HUGE_PAGE * HUGE_PAGE;
    if (length > 0)
        (void)madvise(first + skip, length, MADV_HUGEPAGE);
}
