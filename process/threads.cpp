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

// What a started worker is given: its place, in the caller's frame, and
// the CPUs that it may then run on (null: those it started with).
struct worker_start {
    const cpu_set_t* cpus;
    start_gate* gate;
    std::uint32_t index;
    void (*work)(std::uint32_t, std::uint32_t, void*);
    void* context;
};

void* start_worker(void* argument)
{
    const worker_start& start = *static_cast<const worker_start*>(argument);
    if (start.cpus != nullptr)
        (void)sched_setaffinity(0, sizeof *start.cpus, start.cpus);
    std::uint32_t workers = 0;
    if (start.gate != nullptr) {
        std::unique_lock<std::mutex> held(start.gate->lock);
        start.gate->opened.wait(held, [&start] { return start.gate->open; });
        workers = start.gate->workers;
    }
    start.work(start.index, workers, start.context);
    return nullptr;
}

// Where the next worker starts: the CPU of `cpus` after `cpu` (-1: the
// first), not `caller`'s where there is another, or -1 where there is none.
int next_cpu(const cpu_set_t& cpus, int cpu, int caller)
{
    for (int tries = 0; tries < CPU_SETSIZE; ++tries) {
        cpu = (cpu + 1) % CPU_SETSIZE;
        if (CPU_ISSET(cpu, &cpus) && (cpu != caller || CPU_COUNT(&cpus) == 1))
            return cpu;
    }
    return -1;
}

// Starts a worker on `cpu` (where it is not -1), with the attributes the
// system gives; false where it cannot be started.
bool start_on(pthread_t& thread, int cpu, worker_start& start)
{
    pthread_attr_t attributes;
    if (cpu < 0 || pthread_attr_init(&attributes) != 0)
        return pthread_create(&thread, nullptr, &start_worker, &start) == 0;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);
    bool started = pthread_attr_setaffinity_np(&attributes, sizeof one, &one) == 0 &&
                   pthread_create(&thread, &attributes, &start_worker, &start) == 0;
    (void)pthread_attr_destroy(&attributes);
    // Where the system would not start it there, anywhere.
    if (!started)
        started = pthread_create(&thread, nullptr, &start_worker, &start) == 0;
    return started;
}

// Runs `work` on up to `workers` threads, each held at `gate` until every
// start was tried and `setup` ran, or, with no gate, each at once.
//
// Each worker starts on a CPU of its own, the next of the process's after
// the last one's, and then takes the process's CPUs back, free to move: a
// thread started where the system puts it first shares the caller's CPU,
// which it takes from the caller as soon as it runs, and for milliseconds
// at times, until the system moves one of them to a CPU that is idle; so
// both lag, and the ones still to be started wait.
std::uint32_t run_workers(std::uint32_t workers, void (*work)(std::uint32_t, std::uint32_t, void*),
                          void* context, void (*setup)(std::uint32_t, void*), start_gate* gate)
{
    if (workers > MAX_WORKERS)
        workers = MAX_WORKERS;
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
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    const bool placed = workers > 1 && sched_getaffinity(0, sizeof cpus, &cpus) == 0;
    const int caller = placed ? sched_getcpu() : -1;
    int cpu = -1;
    std::uint32_t started = 1;
    for (; started < workers; ++started) {
        starts[started] = worker_start{placed ? &cpus : nullptr, gate, started, work, context};
        if (placed)
            cpu = next_cpu(cpus, cpu, caller);
        // Each with a stack of the size ulimit -s gives. One that cannot be
        // had (EAGAIN: no room for its stack, no more threads) means fewer
        // workers.
        if (!start_on(threads[started], cpu, starts[started]))
            break;
    }
    (void)pthread_sigmask(SIG_SETMASK, &caller_mask, nullptr);
    if (setup != nullptr)
        setup(started, context);
    if (gate != nullptr) {
        {
            const std::lock_guard<std::mutex> held(gate->lock);
            gate->workers = started;
            gate->open = true;
        }
        gate->opened.notify_all();
    }
    work(0, gate != nullptr ? started : 0, context);
    for (std::uint32_t i = 1; i < started; ++i)
        (void)pthread_join(threads[i], nullptr);
    return started;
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
    start_gate gate;
    return run_workers(workers, work, context, setup, &gate);
}

std::uint32_t run_at_once(std::uint32_t workers, void (*work)(std::uint32_t, std::uint32_t, void*),
                          void* context)
{
    return run_workers(workers, work, context, nullptr, nullptr);
}

}  // namespace zerka::internal
