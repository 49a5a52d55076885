// SPDX-License-Identifier: BSD-2-Clause
// Saving a handle's table to a file by the tool's rules, on the calling
// thread, with the signals of its writes taken back.
#include "lib/handle.hpp"
#include "process/memory.hpp"
#include "table/layout.hpp"
#include "table/table_write.hpp"

#include <cerrno>
#include <csignal>
#include <ctime>
#include <pthread.h>
#include <sys/mman.h>

namespace zerka::internal {

namespace {

// Words turned into the file's order at a time where the host's order is
// not the file's: 256 KiB.
constexpr std::uint32_t SAVE_BUFFER_WORDS = 1u << 16;

int save_table(const zerka_table& table, const char* path)
{
    // The buffer first, so that a save without memory leaves no file.
    std::uint32_t* buffer = nullptr;
    if (!HOST_IS_LITTLE_ENDIAN) {
        buffer = static_cast<std::uint32_t*>(reserve_memory(4 * std::size_t{SAVE_BUFFER_WORDS}));
        if (buffer == nullptr)
            return errno;
    }
    table_writer writer;
    int error = open_table_writer(writer, path);
    if (error == 0) {
        reserve_table_space(writer, 4 * std::uint64_t{table.word_count});
        error = write_table_words_through(writer, table.words, table.word_count, buffer,
                                          SAVE_BUFFER_WORDS);
        if (error != 0)
            abandon_table_write(writer);
        else
            error = close_table_writer(writer);
    }
    if (buffer != nullptr)
        (void)munmap(buffer, 4 * std::size_t{SAVE_BUFFER_WORDS});
    return error;
}

}  // namespace

}  // namespace zerka::internal

using namespace zerka::internal;

extern "C" int zerka_save(const zerka_table* table, const char* path)
{
    // A ranged open's handle that does not start at word 0 holds no table
    // to save: its words below the range are not the file's.
    if (table == nullptr || path == nullptr || table->first_word != 0)
        return EINVAL;
    // A write to a pipe whose reader left raises SIGPIPE, and one past a
    // file-size limit SIGXFSZ, in the writing thread: held in this thread
    // while it saves, so that the write fails with EPIPE or EFBIG instead,
    // and then taken back, unless one was pending before, which is the
    // caller's.
    const int raised[] = {SIGPIPE, SIGXFSZ};
    sigset_t held;
    sigemptyset(&held);
    for (const int signal : raised)
        sigaddset(&held, signal);
    sigset_t mask_before;
    (void)pthread_sigmask(SIG_BLOCK, &held, &mask_before);
    sigset_t pending_before;
    sigemptyset(&pending_before);
    (void)sigpending(&pending_before);
    const int error = save_table(*table, path);
    for (const int signal : raised) {
        if (sigismember(&pending_before, signal) == 1)
            continue;
        sigset_t one;
        sigemptyset(&one);
        sigaddset(&one, signal);
        const timespec now{};
        while (sigtimedwait(&one, nullptr, &now) == signal) {
        }
    }
    (void)pthread_sigmask(SIG_SETMASK, &mask_before, nullptr);
    return error;
}
