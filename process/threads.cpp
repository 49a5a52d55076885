// SPDX-License-Identifier: BSD-2-Clause
// The threads of a run and their turns. A worker is started with
// pthread_create, not std::thread: a start that fails must mean one worker
// fewer, and std::thread allocates its state and throws where the memory is
// short (bad_alloc, which nothing catches in a thread's start), where
// pthread_create only returns EAGAIN. The waits are the standard library's:
// a mutex with a condition variable a slot.
#include "process/threads.hpp"

#include "process/signals.hpp"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace zerka::internal {

namespace {

// The flag of the turn word once the turns are stopped: above every turn,
// and kept by the passes that may still follow.
constexpr std::uint32_t STOPPED_TURNS = 1u << 31;

// Holds the started workers until every start was tried, so that each is
// told how many run.
struct start_gate {
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    std::uint32_t workers = 0;
};

// What a started worker is given: its place, in the caller's frame.
struct worker_start {
    start_gate* gate;
    std::uint32_t index;
    void (*work)(std::uint32_t, std::uint32_t, void*);
    void* context;
};

void* start_worker(void* argument)
{
    const worker_start& start = *static_cast<const worker_start*>(argument);
    std::uint32_t workers = 0;
    {
        std::unique_lock<std::mutex> held(start.gate->lock);
        start.gate->opened.wait(held, [&start] { return start.gate->open; });
        workers = start.gate->workers;
    }
    start.work(start.index, workers, start.context);
    return nullptr;
}

}  // namespace

void reset_turns(turn_order& order, std::uint32_t workers)
{
    order.turn.store(0, std::memory_order_relaxed);
    order.slots = workers < 1 ? 1 : workers > MAX_WORKERS ? MAX_WORKERS : workers;
}

bool wait_for_turn(turn_order& order, std::uint32_t mine)
{
    // Turns only go up, so a turn past `mine` is one that `mine` had.
    std::uint32_t turn = order.turn.load(std::memory_order_acquire);
    for (std::uint32_t round = 0; turn < mine && round < TURN_SPIN_ROUNDS; ++round) {
        relax_cpu();
        turn = order.turn.load(std::memory_order_acquire);
    }
    if ((turn & STOPPED_TURNS) != 0)
        return false;
    if (turn >= mine)
        return true;
    turn_slot& slot = order.slot[mine % order.slots];
    std::unique_lock<std::mutex> held(slot.lock);
    for (;;) {
        // Read under the lock, which a pass to this slot takes too.
        turn = order.turn.load(std::memory_order_acquire);
        if ((turn & STOPPED_TURNS) != 0)
            return false;
        if (turn >= mine)
            return true;
        slot.passed.wait(held);
    }
}

bool turns_stopped(const turn_order& order)
{
    return (order.turn.load(std::memory_order_acquire) & STOPPED_TURNS) != 0;
}

void pass_turn(turn_order& order)
{
    // Only the holder passes, so the next turn is known before the store.
    const std::uint32_t next = (order.turn.load(std::memory_order_relaxed) & ~STOPPED_TURNS) + 1;
    turn_slot& slot = order.slot[next % order.slots];
    {
        // Under the slot's lock: its sleeper either sees the new turn
        // before it sleeps or is asleep when woken.
        const std::lock_guard<std::mutex> held(slot.lock);
        order.turn.fetch_add(1, std::memory_order_release);
    }
    slot.passed.notify_all();
}

void stop_turns(turn_order& order)
{
    order.turn.fetch_or(STOPPED_TURNS, std::memory_order_release);
    for (std::uint32_t s = 0; s < order.slots; ++s) {
        turn_slot& slot = order.slot[s];
        // A sleeper that checked before the stop is asleep once the lock is
        // had.
        {
            const std::lock_guard<std::mutex> held(slot.lock);
        }
        slot.passed.notify_all();
    }
}

std::uint32_t cpus_to_run_on()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    const int count = CPU_COUNT(&set);
    return count > 0 ? static_cast<std::uint32_t>(count) : 1;
}

std::uint32_t cpus_left_free(std::uint32_t cpus)
{
    // "0.52 0.58 0.59 3/255 12345": the fourth field counts the threads
    // running or ready to run.
    char text[128] = {};
    const int fd = open("/proc/loadavg", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return cpus;
    const ssize_t got = read(fd, text, sizeof text - 1);
    close(fd);
    const long online = sysconf(_SC_NPROCESSORS_ONLN);
    if (got <= 0 || online <= 0)
        return cpus;
    const char* field = text;
    for (int skip = 0; skip < 3 && field != nullptr; ++skip) {
        field = std::strchr(field, ' ');
        if (field != nullptr)
            ++field;
    }
    if (field == nullptr)
        return cpus;
    const long running = std::strtol(field, nullptr, 10);
    const long others = running > 1 ? running - 1 : 0;
    const long free = online - others;
    if (free < 1)
        return 1;
    return static_cast<std::uint64_t>(free) < cpus ? static_cast<std::uint32_t>(free) : cpus;
}

std::uint32_t run_in_parallel(std::uint32_t workers,
                              void (*work)(std::uint32_t, std::uint32_t, void*), void* context,
                              void (*setup)(std::uint32_t, void*))
{
    if (workers > MAX_WORKERS)
        workers = MAX_WORKERS;
    start_gate gate;
    pthread_t threads[MAX_WORKERS];
    worker_start starts[MAX_WORKERS];
    // The started threads never take a signal sent to the process: the
    // calling thread alone does, and it holds them where a run must not end
    // (hold_ending_signals). They start with the signals blocked, as the
    // caller's mask is while it starts them. SIGPIPE stays, for the thread
    // whose write finds the reader gone; the faults stay with their thread.
    sigset_t blocked;
    fill_ending_signals(blocked);
    sigdelset(&blocked, SIGPIPE);
    sigset_t caller_mask;
    (void)pthread_sigmask(SIG_BLOCK, &blocked, &caller_mask);
    std::uint32_t started = 1;
    for (; started < workers; ++started) {
        starts[started] = worker_start{&gate, started, work, context};
        // Each with a stack of the size ulimit -s gives. One that cannot be
        // had (EAGAIN: no room for its stack, no more threads) means fewer
        // workers.
        if (pthread_create(&threads[started], nullptr, &start_worker, &starts[started]) != 0)
            break;
    }
    (void)pthread_sigmask(SIG_SETMASK, &caller_mask, nullptr);
    if (setup != nullptr)
        setup(started, context);
    {
        const std::lock_guard<std::mutex> held(gate.lock);
        gate.workers = started;
        gate.open = true;
    }
    gate.opened.notify_all();
    work(0, started, context);
    for (std::uint32_t i = 1; i < started; ++i)
        (void)pthread_join(threads[i], nullptr);
    return started;
}

}  // namespace zerka::internal
