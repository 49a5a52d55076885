// SPDX-License-Identifier: BSD-2-Clause
// The range printer: checks the table file, then lists the range between
// its header and closing lines.
//
// A regular file's extent is its size, so only word 0 and the words of the
// range are read, a part at a time: a listing holds no more of its table
// than its workers' parts, whatever the range. Anything else (a pipe, a device, a
// file that says it is empty) gets one read into the window, and when that
// fills the window and the range needs more, memory for the whole prefix
// and one read more; what those reads return is the table's extent. This
// file's print_table_range alone ends the run for what failed.
#include "table/list/range_printer.hpp"

#include "process/ending.hpp"
#include "process/memory.hpp"
#include "process/output.hpp"
#include "table/layout.hpp"
#include "table/list/parts.hpp"
#include "table/table_read.hpp"
#include "table/tuning.hpp"

#include <cerrno>
#include <cstring>

namespace zerka::internal {

namespace {

// Word 0 of a regular file, or the first read of any other.
alignas(64) std::uint32_t window[WINDOW_WORDS];

// The table file as the checks and the listing find it, or the step that
// failed and why.
struct loaded_source {
    table_source source;
    std::int32_t extent_bytes;  // what the table holds of the request
    std::uint32_t word0;
    const char* failed_action;  // null, or what failed: its error number in `error`
    int error;
};

// The memory for the whole prefix of a stream, from the run's reservation;
// a refusal is the run's, reported as such.
std::uint32_t* reserve_stream(std::size_t bytes, void* context)
{
    auto* words = static_cast<std::uint32_t*>(reserve_memory(bytes));
    if (words == nullptr)
        *static_cast<bool*>(context) = true;
    return words;
}

// A file whose size cannot be trusted, read as the table layer reads every
// stream. The run reserves the memory for the rest before it looks at word
// 0, so that under too small a memory limit it says so whatever the device
// holds.
void load_by_reads(loaded_source& loaded, std::int32_t request)
{
    bool reserve_failed = false;
    streamed_table streamed{};
    loaded.error = read_table_stream(loaded.source.fd, window, sizeof window, request, false,
                                     &reserve_stream, &reserve_failed, streamed);
    if (loaded.error != 0) {
        loaded.failed_action = reserve_failed ? "reserve memory for" : "read";
        return;
    }
    loaded.source.words = streamed.words;
    loaded.extent_bytes = streamed.extent_bytes;
    loaded.word0 = streamed.words[0];
}

// A regular file of `size` bytes, whose extent is its size: only word 0 is
// read here, the range's words a part at a time as they are listed.
void load_head(loaded_source& loaded, std::int32_t request, std::int64_t size)
{
    loaded.extent_bytes = size < request ? static_cast<std::int32_t>(size) : request;
    const std::uint32_t head =
        loaded.extent_bytes < 4 ? static_cast<std::uint32_t>(loaded.extent_bytes) : 4u;
    std::uint32_t got = 0;
    loaded.error = read_table_part_or_error(loaded.source.fd, window, 0, head, got);
    if (loaded.error != 0) {
        loaded.failed_action = "read";
        return;
    }
    if (got < head)  // cut since its size was taken
        loaded.extent_bytes = static_cast<std::int32_t>(got);
    loaded.word0 = window[0];
}

// Opens `path` and brings in what the checks need of its first `request`
// bytes, or says what failed. A table that is also standard output would
// take the lines printed: busy.
loaded_source load_source(const char* path, std::int32_t request)
{
    loaded_source loaded{};
    loaded.source.path = path;
    loaded.error = open_table_for_reading(path, loaded.source.fd);
    if (loaded.error == 0 && is_standard_output(loaded.source.fd)) {
        loaded.error = EBUSY;
        close_keeping_errno(loaded.source.fd);
    }
    if (loaded.error != 0) {
        loaded.failed_action = "open (for reading)";
        return loaded;
    }
    const std::int64_t size = trusted_size(loaded.source.fd);
    if (size < 0)
        load_by_reads(loaded, request);
    else
        load_head(loaded, request, size);
    return loaded;
}

// The masks of the range's first word and of its last, `last_word`: bits
// below min (2k + 1 < min - 64i) and above upper are left out.
struct range_masks {
    std::uint32_t first_mask;
    std::uint32_t last_mask;
};
range_masks masks_of(std::uint32_t min, std::uint32_t upper, std::int32_t last_word)
{
    const std::uint32_t first_start = number_at(word_of(min), 0) - 1;  // 64 * word_of(min)
    const std::uint32_t last_start = number_at(last_word, 0) - 1;
    range_masks masks{};
    masks.first_mask = 0xFFFFFFFFu << ((min - first_start) >> 1);
    masks.last_mask =
        upper - last_start >= 63 ? 0xFFFFFFFFu : bit_mask[(upper - last_start + 1) >> 1] - 1u;
    return masks;
}

}  // namespace

void print_table_range(std::uint32_t min, std::uint32_t max, const char* path, std::int32_t cols)
{
    std::int32_t last_word = word_of(max);
    std::uint32_t upper = max;
    const std::int32_t request = 4 * last_word + 4;

    const loaded_source loaded = load_source(path, request);
    if (loaded.failed_action != nullptr) {
        errno = loaded.error;
        fatal_io(loaded.failed_action, path);
    }
    switch (check_table_head(loaded.extent_bytes, request, loaded.word0)) {
    case table_head::not_a_table:
        print("FATAL: '%s' is not a prime table.\n", path);
        end_process(STATUS_NOT_TABLE);
    case table_head::too_short:
        print("FATAL: '%s' is too short.\n", path);
        end_process(STATUS_TOO_SHORT);
    case table_head::cut_back:
        last_word = loaded.extent_bytes / 4 - 1;
        upper = number_at(last_word, 31) + 1;
        print("'%s' contains only the primes until %u\n", path, upper);
        if (min > upper)
            return;
        break;
    case table_head::complete:
        break;
    }

    prepare_output_for_bulk();
    print("prime numbers from %u to %u\n", min, upper);
    const range_masks masks = masks_of(min, upper, last_word);
    if (const int error = list_range(loaded.source, word_of(min), last_word, masks.first_mask,
                                     masks.last_mask, cols, min <= 2)) {
        errno = error;
        fatal_io("read", path);
    }
    print("%send\n", cols != 0 ? "\n" : "");
}

}  // namespace zerka::internal
