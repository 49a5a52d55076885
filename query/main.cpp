// SPDX-License-Identifier: BSD-2-Clause
// zerka-query: the shell's questions about the primes up to 4,100,000,063,
// answered through libzerka from the part of a table file each needs, or
// from a table sieved in memory.
#include "query/answers.hpp"
#include "query/command_line.hpp"
#include "query/output.hpp"

using namespace zerka::internal::query;

int main(int argc, char** argv)
{
    command asked;
    read_command_line(argc, argv, asked);
    answer(asked);
    finish_output();
    return STATUS_ANSWERED;
}
