// Threads from POSIX directly: the tool links no C++ runtime library, so
// starting a run costs no shared library more.
#include "process/threads.hpp"

#include <linux/futex.h>
#include <pthread.h>
#include <sched.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// At most this many workers; more CPUs than this are left to others.
constexpr std::uint32_t MAX_WORKERS = 256;

// A thread's stack: its work keeps its large data in static storage.
constexpr std::size_t WORKER_STACK_BYTES = std::size_t{1} << 20;

struct start_gate {
    pthread_mutex_t lock = PTHREAD_MUTEX_INITIALIZER;
    pthread_cond_t opened = PTHREAD_COND_INITIALIZER;
    bool open = false;
    std::uint32_t workers = 0;
    void (*work)(std::uint32_t, std::uint32_t, void*) = nullptr;
    void* context = nullptr;
};

struct worker_start {
    start_gate* gate;
    std::uint32_t index;
};

start_gate gate;
worker_start starts[MAX_WORKERS];
pthread_t threads[MAX_WORKERS];

void* worker(void* argument)
{
    const auto* start = static_cast<const worker_start*>(argument);
    start_gate& g = *start->gate;
    pthread_mutex_lock(&g.lock);
    while (!g.open)
        pthread_cond_wait(&g.opened, &g.lock);
    const std::uint32_t workers = g.workers;
    pthread_mutex_unlock(&g.lock);
    g.work(start->index, workers, g.context);
    return nullptr;
}

// Waits spinning this many rounds before it sleeps: a turn usually comes
// within microseconds, sooner than a thread wakes from sleep.
constexpr std::uint32_t SPIN_ROUNDS = 2000;

std::uint32_t* futex_word(std::atomic<std::uint32_t>& word)
{
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t),
                  "an atomic word is a plain word");
    return reinterpret_cast<std::uint32_t*>(&word);
}

void wake_all(turn_order& order)
{
    if (order.sleepers.load(std::memory_order_seq_cst) != 0)
        (void)syscall(SYS_futex, futex_word(order.turn), FUTEX_WAKE_PRIVATE, 0x7FFFFFFF, nullptr,
                      nullptr, 0);
}

}  // namespace

void reset_turns(turn_order& order)
{
    order.turn.store(0);
    order.stopped.store(0);
    order.sleepers.store(0);
}

bool wait_for_turn(turn_order& order, std::uint32_t mine)
{
    for (std::uint32_t round = 0;; ++round) {
        const std::uint32_t turn = order.turn.load(std::memory_order_acquire);
        if (order.stopped.load(std::memory_order_acquire) != 0)
            return false;
        if (turn == mine)
            return true;
        if (round < SPIN_ROUNDS) {
            sched_yield();
            continue;
        }
        // Asleep until the turn word changes from what was seen.
        order.sleepers.fetch_add(1, std::memory_order_seq_cst);
        if (order.turn.load(std::memory_order_seq_cst) == turn &&
            order.stopped.load(std::memory_order_seq_cst) == 0)
            (void)syscall(SYS_futex, futex_word(order.turn), FUTEX_WAIT_PRIVATE, turn, nullptr,
                          nullptr, 0);
        order.sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }
}

void pass_turn(turn_order& order, std::uint32_t next)
{
    order.turn.store(next, std::memory_order_seq_cst);
    wake_all(order);
}

void stop_turns(turn_order& order)
{
    order.stopped.store(1, std::memory_order_seq_cst);
    // The turn word changes too, so that a sleeper wakes to see it.
    order.turn.fetch_add(0x40000000u, std::memory_order_seq_cst);
    wake_all(order);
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

std::uint32_t run_in_parallel(std::uint32_t workers,
                              void (*work)(std::uint32_t, std::uint32_t, void*), void* context)
{
    if (workers > MAX_WORKERS)
        workers = MAX_WORKERS;
    gate.open = false;
    gate.work = work;
    gate.context = context;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, WORKER_STACK_BYTES);
    std::uint32_t started = 1;
    for (; started < workers; ++started) {
        starts[started] = worker_start{&gate, started};
        if (pthread_create(&threads[started], &attributes, &worker, &starts[started]) != 0)
            break;
    }
    pthread_attr_destroy(&attributes);
    pthread_mutex_lock(&gate.lock);
    gate.workers = started;
    gate.open = true;
    pthread_cond_broadcast(&gate.opened);
    pthread_mutex_unlock(&gate.lock);
    work(0, started, context);
    for (std::uint32_t i = 1; i < started; ++i)
        pthread_join(threads[i], nullptr);
    return started;
}
