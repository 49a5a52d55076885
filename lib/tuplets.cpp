// The prime k-tuplets of a table: their patterns, and the index of each
// k's counts, made on the first question that needs it.
#include "lib/handle.hpp"

#include <sys/mman.h>

namespace zerka::internal {

void free_tuplet_indexes(zerka_table& table)
{
    const std::size_t bytes = 4 * (std::size_t{table.section_count} + 1);
    for (auto& index : table.tuplet_before) {
        const std::uint32_t* made = index.exchange(nullptr);
        if (made != nullptr)
            (void)munmap(const_cast<std::uint32_t*>(made), bytes);
    }
}

}  // namespace zerka::internal
