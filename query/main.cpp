// SPDX-License-Identifier: BSD-2-Clause
// zerka-query: the shell's questions about the primes up to 4,100,000,063,
// answered through libzerka from the part of a table file each needs, or
// from a table sieved in memory.
#include "process/start.hpp"
#include "query/answers.hpp"
#include "query/command_line.hpp"
#include "query/output.hpp"

using namespace zerka::internal::query;

int main(int argc, char** argv)
{
    // The standard descriptors in use, SIGXFSZ ignored: a write past a
    // file-size limit fails with EFBIG and is reported.
    zerka::internal::start_process();
    command asked;
    read_command_line(argc, argv, asked);
    answer(asked);
    finish_output();
    return STATUS_ANSWERED;
}
