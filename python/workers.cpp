// SPDX-License-Identifier: BSD-2-Clause
// The threads of the Python module's long questions: started with
// pthread_create, which fails without throwing, each a part of the work.
#include "workers.hpp"

#include <algorithm>
#include <pthread.h>
#include <sched.h>

namespace zerka::internal {

namespace {

// A part's frame holds the numbers of one chunk of a broadcast (12 KiB)
// and little else.
constexpr std::size_t WORKER_STACK_BYTES = std::size_t{256} << 10;

struct part_start {
    void (*part)(void* context, unsigned index);
    void* context;
    unsigned index;
    pthread_t thread;
    bool started;
};

void* run_part(void* start)
{
    const auto* own = static_cast<const part_start*>(start);
    own->part(own->context, own->index);
    return nullptr;
}

}  // namespace

unsigned workers_to_share(std::size_t work, std::size_t least)
{
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const std::size_t allowed = sched_getaffinity(0, sizeof cpus, &cpus) == 0
                                    ? static_cast<std::size_t>(CPU_COUNT(&cpus))
                                    : 1;
    const std::size_t most = std::min<std::size_t>({allowed, MAX_QUESTION_WORKERS, work / least});
    return static_cast<unsigned>(std::max<std::size_t>(most, 1));
}

void run_parts(unsigned parts, void (*part)(void* context, unsigned index), void* context)
{
    part_start starts[MAX_QUESTION_WORKERS];
    parts = std::min(parts, MAX_QUESTION_WORKERS);
    pthread_attr_t attributes;
    const bool have_attributes = pthread_attr_init(&attributes) == 0;
    if (have_attributes)
        pthread_attr_setstacksize(&attributes, WORKER_STACK_BYTES);
    for (unsigned i = 1; i < parts; ++i) {
        starts[i] = {part, context, i, {}, false};
        starts[i].started =
            pthread_create(&starts[i].thread, have_attributes ? &attributes : nullptr, run_part,
                           &starts[i]) == 0;
    }
    if (have_attributes)
        pthread_attr_destroy(&attributes);
    part(context, 0);
    for (unsigned i = 1; i < parts; ++i) {
        if (starts[i].started)
            pthread_join(starts[i].thread, nullptr);
        else
            part(context, i);
    }
}

}  // namespace zerka::internal
