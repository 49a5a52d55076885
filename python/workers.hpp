// SPDX-License-Identifier: BSD-2-Clause
// The threads of the Python module's long questions, over the CPUs that the
// process may run on, as the library spreads its own work.
#ifndef ZERKA_PYTHON_WORKERS_HPP
#define ZERKA_PYTHON_WORKERS_HPP

#include <cstddef>

namespace zerka::internal {

// The most workers of a question, as the library's tuplet indexes take:
// random lookups in the largest table stop gaining at about a dozen.
constexpr unsigned MAX_QUESTION_WORKERS = 16;

// The workers to share `work` units among, each taking `least` at the
// least: at most one for each CPU of the process's affinity mask and
// MAX_QUESTION_WORKERS, at least one.
unsigned workers_to_share(std::size_t work, std::size_t least);

// Runs part(context, i) for every i < parts: part 0 on the calling thread,
// every other on a thread of its own, and on the calling thread after its
// own those whose threads could not start; returns when all are done.
// Needs no GIL.
void run_parts(unsigned parts, void (*part)(void* context, unsigned index), void* context);

template <typename Part> void run_parts(unsigned parts, Part& part)
{
    run_parts(
        parts, [](void* context, unsigned index) { (*static_cast<Part*>(context))(index); }, &part);
}

}  // namespace zerka::internal

#endif
