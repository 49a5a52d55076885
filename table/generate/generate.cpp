// SPDX-License-Identifier: BSD-2-Clause
// Generation mode: the sieve, timed, and the table writer, in one of two
// orders, and the one place that turns what failed into the run's report.
//
// A regular file is opened and locked before the sieve and written while
// it is sieved (streamed.cpp): a new one made unnamed in its folder, which
// gets its name only once it is whole and its time printed, so that a run
// that fails before, or is ended by a signal, leaves no name behind, as a
// run that had not yet opened the file would; an existing one opened as it
// is, from when on the ending signals are caught. Any other table (a
// device, a fifo, a file whose open fails there, a folder where no file
// can be made) is opened only once the sieve is done and its time printed
// (whole_sieve.cpp), so that the time line still comes before the open's
// failure line.
#include "table/generate/generate.hpp"

#include "process/clock.hpp"
#include "process/ending.hpp"
#include "process/memory.hpp"
#include "process/output.hpp"
#include "process/signals.hpp"
#include "process/threads.hpp"
#include "table/generate/streamed.hpp"
#include "table/generate/whole_sieve.hpp"
#include "table/layout.hpp"
#include "table/table_read.hpp"
#include "table/table_write.hpp"

#include <cerrno>
#include <cstddef>

namespace zerka::internal {

namespace {

// How the table is opened: before the sieve, as a new unnamed file or an
// existing regular one; or after it.
enum class table_open { unnamed, existing, after_sieve };

table_open open_before_sieve(table_writer& writer, const char* path)
{
    if (open_unnamed_table_writer(writer, path) == 0)
        return table_open::unnamed;
    if (open_existing_table_writer(writer, path) == 0)
        return table_open::existing;
    return table_open::after_sieve;
}

// Ends the write of the table, with signals caught since it was opened:
// after a failed write (`error`) or a caught signal, frees the space
// reserved past what was written and ends the run; else closes the table,
// a failed close being a failed write. The caught signals then get their
// dispositions back.
void end_table_write(table_writer& writer, const char* path, int error)
{
    if (error != 0 || caught_ending_signal() != 0) {
        abandon_table_write(writer);
        end_caught_signals();
        errno = error;
        fatal_io("write", path);
    }
    if (const int close_error = close_table_writer(writer)) {
        end_caught_signals();
        errno = close_error;
        fatal_io("write", path);
    }
    end_caught_signals();
}

// The table written once the sieve is done, and what it came to reported.
void write_after_sieve(table_writer& writer, const char* path, std::uint32_t t0, void* memory,
                       std::uint32_t max, std::uint32_t cpus)
{
    const write_outcome outcome = write_whole_sieve(writer, path, t0, memory, max, cpus);
    if (outcome.clock_code != 0)
        end_by_counter_failure(outcome.clock_code);
    if (outcome.open_error != 0) {
        errno = outcome.open_error;
        fatal_io("open (for writing)", path);
    }
    end_table_write(writer, path, outcome.write_error);
}

// Whether an ending signal was caught: asked between the pieces of a copy.
bool ending_signal_caught()
{
    return caught_ending_signal() != 0;
}

// The table written while it is sieved into the file opened before, and
// what it came to reported: the time once the last write is made, then a
// new file named. `memory` is the run's, `memory_bytes` of it, free once
// the sieve is done.
void write_while_sieved(table_writer& writer, table_open opened, std::uint32_t t0, void* memory,
                        std::size_t memory_bytes, std::uint32_t max, std::uint32_t cpus)
{
    const char* const path = writer.path;
    reserve_table_space(writer, 4 * std::uint64_t{words_of_table(max)});
    const write_outcome outcome = stream_table(writer, memory, max, cpus);
    if (outcome.clock_code != 0) {
        abandon_table_write(writer);
        end_by_counter_failure(outcome.clock_code);
    }
    if (caught_ending_signal() == 0) {
        print("%u msec\n", outcome.t1 - t0);
        (void)flush_output();
    }
    if (opened == table_open::unnamed) {
        // From here on an ending signal is only noted: one that comes before
        // the name leaves none, one that comes while the file is named waits
        // until the space reserved past a failed write is freed.
        catch_ending_signals();
        bool open_failed = false;
        int name_error = 0;
        if (caught_ending_signal() == 0)
            name_error = name_unnamed_table(writer, open_failed, memory, memory_bytes,
                                            &ending_signal_caught);
        if (open_failed) {
            end_caught_signals();
            errno = name_error;
            fatal_io("open (for writing)", path);
        }
        end_table_write(writer, path, outcome.write_error != 0 ? outcome.write_error : name_error);
        return;
    }
    end_table_write(writer, path, outcome.write_error);
}

}  // namespace

void generate_table(std::uint32_t max, const char* path)
{
    std::uint32_t cpus = cpus_to_run_on();
    const std::uint32_t t0 = ms_count();
    table_writer writer;
    const table_open opened = open_before_sieve(writer, path);
    const bool after_sieve = opened == table_open::after_sieve;
    // A streamed run's threads wait on each other's slabs in order: it takes
    // the CPUs that other work leaves free, as a listing does. With 3 of 15
    // CPUs busy elsewhere, runs on every CPU took 1.3 times as long.
    if (!after_sieve)
        cpus = cpus_left_free(cpus);
    // One reservation for the run. The whole sieve on one thread is made at
    // once; a streamed run's few MiB in small pages, by the threads that
    // first touch them.
    const std::size_t memory_bytes =
        after_sieve ? whole_sieve_memory_bytes(max, cpus) : streamed_memory_bytes(max, cpus);
    void* const memory =
        reserve_memory(memory_bytes, !after_sieve ? page_making::small_on_first_touch
                                     : cpus == 1  ? page_making::all_at_once
                                                  : page_making::on_first_touch);
    if (memory == nullptr) {
        if (!after_sieve)
            close_keeping_errno(writer.fd);
        fatal_io("reserve memory for", path);
    }
    // From the open of an existing file on, an ending signal is only noted,
    // and seen before each write: the space reserved for the table is freed
    // before the run ends by it.
    if (opened == table_open::existing)
        catch_ending_signals();
    // A table on a pipe whose reader left: the write fails with EPIPE and is
    // reported, instead of the signal ending the run unreported.
    ignore_sigpipe();
    if (after_sieve)
        write_after_sieve(writer, path, t0, memory, max, cpus);
    else
        write_while_sieved(writer, opened, t0, memory, memory_bytes, max, cpus);
    restore_sigpipe();
}

}  // namespace zerka::internal
