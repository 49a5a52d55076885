// SPDX-License-Identifier: BSD-2-Clause
// The table written while it is sieved, on one set of threads.
//
// The slabs are sieved in order into a ring of slots, slab s into slot s
// mod `slots` once the slab before it there is made into table words. A
// slab is whole write parts, so that a part is made from one slot; any
// thread that is free makes the next parts whose slabs are sieved, each
// into a buffer of its own, a few parts ahead of the writes. One thread at
// a time holds the writes and writes the parts in order. A part's maker
// writes it itself where it can, from its own cache: at once where the
// part's turn has come, or after a short wait where only writes come
// before it, the writes then passed on to it; else it leaves the part for
// the thread that holds the writes, which goes on from part to part while
// they are made (making the next itself where no one has yet). No thread
// ever waits for a part that is not yet made. A thread that is free takes,
// in this order, the writes, a part to make, the next slab; it sleeps only
// where none of them can be had.
#include "table/generate/streamed.hpp"

#include "process/clock.hpp"
#include "process/memory.hpp"
#include "process/signals.hpp"
#include "process/threads.hpp"
#include "process/tuning.hpp"
#include "table/generate/engine.hpp"
#include "table/generate/expand.hpp"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>

namespace zerka::internal {

namespace {

// A slab is whole write parts, and its slot holds a part at least.
static_assert(STREAM_SLAB_BYTES % PART_SIEVE_BYTES == 0 &&
                  STREAM_LONE_SLAB_BYTES % PART_SIEVE_BYTES == 0,
              "a slab is whole write parts");
static_assert(STREAM_PART_BUFFERS >= 1 && STREAM_PART_BUFFERS <= 256,
              "a part is made into a buffer, which a byte names");

// Where a write part stands. A part made by a thread that waits to write
// it itself (only writes coming before it) is its maker's: written from
// the maker's own cache, the write takes two thirds of the time it takes
// from another core's.
enum class part_state : std::uint8_t { waiting, making, made, made_for_its_maker, written };

// The run's state, shared by its threads under `lock`, in the memory the
// run reserves. Slab s is sieved into slot s mod `slots` of the ring; a
// part is made into a buffer it holds until it is written. The thread that
// holds the writes (`writing`) writes part `parts_written` next.
struct stream_run {
    table_writer* writer = nullptr;
    sieve_job* sieve = nullptr;
    std::uint8_t* ring = nullptr;
    std::uint32_t slots = 0;
    std::uint32_t slot_bytes = 0;
    std::uint32_t* buffers = nullptr;  // WRITE_WORDS each
    std::uint32_t buffer_count = 0;
    std::uint32_t words = 0;  // the table's
    std::uint32_t parts = 0;
    std::uint32_t slab_of_part[MAX_PARTS] = {};
    // The parts of slab s: first_part[s] ... first_part[s + 1] - 1.
    std::uint32_t first_part[MAX_SLABS + 1] = {};

    std::mutex lock;
    std::condition_variable progress;  // wakes a thread that sleeps for work
    std::uint32_t sleepers = 0;
    // Wakes owed to sleepers, made once the lock is let go: a wake costs the
    // waker 10 to 20 us (an idle CPU woken), which the lock would be held
    // for, and the writes wait on the lock.
    std::uint32_t wakes_due = 0;
    bool wake_all_due = false;
    std::uint32_t slabs_taken = 0;
    std::uint32_t slabs_sieved = 0;  // every slab before this one is sieved
    std::uint32_t slabs_in_hand = 0;
    bool slab_sieved[MAX_SLABS] = {};
    part_state part[MAX_PARTS] = {};
    // The buffer each part is made into, while it is made and until it is
    // written; the buffers in use; each thread's last one, which it takes
    // again where it is free, its lines still in that thread's cache.
    std::uint8_t buffer_of_part[MAX_PARTS] = {};
    bool buffer_in_use[STREAM_PART_BUFFERS] = {};
    std::uint32_t home_buffer[MAX_WORKERS] = {};
    std::uint32_t parts_in_hand = 0;  // being made, or waited on by their makers
    // Every part before this one is written; changed under the lock, read
    // without it by a maker that waits for its part's turn.
    std::atomic<std::uint32_t> parts_written{0};
    std::atomic<bool> writes_over{false};  // no more writes: a maker need not wait
    bool writing = false;                  // a thread holds the writes
    bool writing_stopped = false;          // a write failed: the sieve goes on alone
    bool stopped = false;                  // an ending signal was caught: all stops
    write_outcome outcome;
};

constexpr std::size_t RUN_BYTES = (sizeof(stream_run) + 63) / 64 * 64;

// A slab is at least a part, so a table has no more slabs than parts.
static_assert(MAX_PARTS <= MAX_SLABS, "room for the slabs");

// The bytes of the slab that starts at byte `at` of a sieve of `bytes`
// bytes, slab `slab` of a run on `threads` threads: on one thread,
// STREAM_LONE_SLAB_BYTES; on several, the first of each thread one write
// part, so that the writes start early, then STREAM_SLAB_BYTES, shrinking
// toward the end to a share of what is left (within a part), so that the
// threads finish close together; the last one what is left.
std::uint32_t slab_bytes_at(std::uint32_t at, std::uint32_t bytes, std::uint32_t slab,
                            std::uint32_t threads)
{
    std::uint32_t size = STREAM_LONE_SLAB_BYTES;
    if (threads > 1 && slab < threads) {
        size = PART_SIEVE_BYTES;
    } else if (threads > 1) {
        const std::uint32_t share =
            (bytes - at) / (SLAB_SHARES * threads) / PART_SIEVE_BYTES * PART_SIEVE_BYTES;
        size = share < PART_SIEVE_BYTES    ? PART_SIEVE_BYTES
               : share < STREAM_SLAB_BYTES ? share
                                           : STREAM_SLAB_BYTES;
    }
    return bytes - at < size ? bytes - at : size;
}

// The slabs of a sieve of `bytes` bytes on `threads` threads, into
// `slab_start`; their count, and the largest's bytes in `largest`.
std::uint32_t plan_slabs(std::uint32_t bytes, std::uint32_t threads, std::uint32_t* slab_start,
                         std::uint32_t& largest)
{
    std::uint32_t count = 0;
    largest = 0;
    for (std::uint32_t at = 0; at < bytes; ++count) {
        slab_start[count] = at;
        const std::uint32_t slab = slab_bytes_at(at, bytes, count, threads);
        largest = slab > largest ? slab : largest;
        at += slab;
    }
    slab_start[count] = bytes;
    return count;
}

// The ring and the buffers of a run for `max` on up to `threads` threads: a
// slot for each thread's slab and STREAM_SPARE_SLABS more, for slabs sieved
// ahead of those whose parts are made next, but no more than there are
// slabs, each slot as large as the largest slab with the reach of the last
// slab's laps; two buffers a thread, within STREAM_PART_BUFFERS, or, where
// the writes set the pace (STREAM_PACED_THREADS), those of the part written
// and of the ones its makers may wait for; and within a quarter of the
// parts but two, so that a small table takes no more memory than its whole
// sieve would. One thread needs one slot and one buffer.
void ring_size(std::uint32_t max, std::uint32_t threads, std::uint32_t& slots,
               std::uint32_t& slot_bytes, std::uint32_t& buffer_count)
{
    threads = threads < 1 ? 1 : threads > MAX_WORKERS ? MAX_WORKERS : threads;
    const std::uint32_t bytes = mod30_bytes_for(max | 63u);
    std::uint32_t slab_start[MAX_SLABS + 1];
    std::uint32_t largest = 0;
    const std::uint32_t slabs = plan_slabs(bytes, threads, slab_start, largest);
    slots = threads == 1 ? 1 : threads + STREAM_SPARE_SLABS;
    slots = slots < slabs ? slots : slabs;
    slot_bytes = static_cast<std::uint32_t>(
        (std::size_t{largest} + (sieve_reach_bytes(max) - bytes) + 63) / 64 * 64);
    const std::uint32_t parts = part_count(words_of_table(max));
    const std::uint32_t quarter = parts / 4 < 2 ? 2 : parts / 4;
    buffer_count = threads == 1                      ? 1
                   : threads >= STREAM_PACED_THREADS ? STREAM_WAITED_WRITES + 1
                                                     : 2 * threads;
    buffer_count = buffer_count < STREAM_PART_BUFFERS ? buffer_count : STREAM_PART_BUFFERS;
    buffer_count = buffer_count < quarter ? buffer_count : quarter;
    buffer_count = buffer_count < parts ? buffer_count : parts;
}

// Which slab each part lies in, and each slab's first part: a slab starts
// on a part's first byte.
void map_parts(stream_run& run)
{
    const sieve_job& job = *run.sieve;
    for (std::uint32_t s = 0; s <= job.slab_count; ++s)
        run.first_part[s] = (job.slab_start[s] + PART_SIEVE_BYTES - 1) / PART_SIEVE_BYTES;
    for (std::uint32_t s = 0; s < job.slab_count; ++s)
        for (std::uint32_t p = run.first_part[s]; p < run.first_part[s + 1]; ++p)
            run.slab_of_part[p] = s;
}

std::uint8_t* slot_of(const stream_run& run, std::uint32_t slab)
{
    return run.ring + std::size_t{slab % run.slots} * run.slot_bytes;
}

std::uint32_t* buffer_of(const stream_run& run, std::uint32_t part)
{
    return run.buffers + std::size_t{run.buffer_of_part[part]} * WRITE_WORDS;
}

// Under the lock: a free buffer for part `p`, thread `index`'s own last one
// where it is free. One is: at most `buffer_count` parts from the next to
// write on hold one, and `p` is among them.
void give_buffer(stream_run& run, std::uint32_t p, std::uint32_t index)
{
    std::uint32_t b = run.home_buffer[index];
    for (std::uint32_t tried = 0; run.buffer_in_use[b] && tried < run.buffer_count; ++tried)
        b = (b + 1) % run.buffer_count;
    run.buffer_in_use[b] = true;
    run.buffer_of_part[p] = static_cast<std::uint8_t>(b);
    run.home_buffer[index] = b;
}

// ---- Under the lock: what can be taken -----------------------------------

bool writes_go_on(const stream_run& run)
{
    return !run.writing_stopped && !run.stopped;
}

// Whether part `p` can be made now: it waits, its slab is sieved, and its
// buffer is free (the part before it there is written).
bool can_make(const stream_run& run, std::uint32_t p)
{
    return writes_go_on(run) && p < run.parts &&
           p < run.parts_written.load(std::memory_order_relaxed) + run.buffer_count &&
           run.part[p] == part_state::waiting && run.slab_sieved[run.slab_of_part[p]];
}

// The first part that can be made now, or `parts` where none can; the
// first of slab `slab` where one of its can be, the slab that the caller
// has just sieved and holds in its caches.
std::uint32_t part_to_make(const stream_run& run, std::uint32_t slab = MAX_SLABS)
{
    if (slab < run.sieve->slab_count)
        for (std::uint32_t p = run.first_part[slab]; p < run.first_part[slab + 1]; ++p)
            if (can_make(run, p))
                return p;
    const std::uint32_t first = run.parts_written.load(std::memory_order_relaxed);
    for (std::uint32_t p = first; p < first + run.buffer_count && p < run.parts; ++p)
        if (can_make(run, p))
            return p;
    return run.parts;
}

// Whether the writes can be taken now: no thread holds them, and the next
// part is made, or can be made by the thread that takes them.
bool writes_can_be_taken(const stream_run& run)
{
    const std::uint32_t p = run.parts_written.load(std::memory_order_relaxed);
    return !run.writing && writes_go_on(run) && p < run.parts &&
           (run.part[p] == part_state::made || can_make(run, p));
}

// Whether the next slab can be sieved now: its slot is free, every part of
// the slab that held it before made (or, once nothing is made any more,
// none being made from it).
bool slab_can_start(const stream_run& run)
{
    const sieve_job& job = *run.sieve;
    const std::uint32_t slab = run.slabs_taken;
    if (run.stopped || slab == job.slab_count)
        return false;
    if (slab < run.slots)
        return true;
    const std::uint32_t before = slab - run.slots;
    if (!run.slab_sieved[before])
        return false;
    for (std::uint32_t p = run.first_part[before]; p < run.first_part[before + 1]; ++p) {
        const part_state state = run.part[p];
        if (state == part_state::making || (state == part_state::waiting && writes_go_on(run)))
            return false;
    }
    return true;
}

// Whether the run is over: nothing in hand and nothing left to take.
bool run_over(const stream_run& run)
{
    if (run.slabs_in_hand != 0 || run.parts_in_hand != 0 || run.writing)
        return false;
    if (run.stopped)
        return true;
    return run.slabs_sieved == run.sieve->slab_count &&
           (run.writing_stopped || run.parts_written.load(std::memory_order_relaxed) == run.parts);
}

// Owes a sleeping thread a wake where there is work it could take.
void wake_for_work(stream_run& run)
{
    if (run.sleepers == 0)
        return;
    if (run_over(run))
        run.wake_all_due = true;
    else if (run.wakes_due < run.sleepers &&
             (writes_can_be_taken(run) || part_to_make(run) < run.parts || slab_can_start(run)))
        ++run.wakes_due;
}

// Lets the lock go, then makes the wakes owed.
void let_go(stream_run& run, std::unique_lock<std::mutex>& held)
{
    const std::uint32_t due = run.wakes_due;
    const bool all = run.wake_all_due;
    run.wakes_due = 0;
    run.wake_all_due = false;
    held.unlock();
    if (all)
        run.progress.notify_all();
    else
        for (std::uint32_t w = 0; w < due; ++w)
            run.progress.notify_one();
}

// ---- The work ------------------------------------------------------------

// Makes part `p`, taken, into its buffer; the lock is not held.
void make_part(const stream_run& run, std::uint32_t p)
{
    const sieve_job& job = *run.sieve;
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    part_words(run.words, p, first, count);
    const std::uint32_t slab = run.slab_of_part[p];
    expand_words(slab_base(slot_of(run, slab), job.slab_start[slab]), first, count,
                 buffer_of(run, p));
}

// Takes part `p` and makes it as thread `index`; with the lock held, which
// is let go meanwhile. The part is then the caller's, still in hand.
void take_and_make(stream_run& run, std::uint32_t p, std::uint32_t index,
                   std::unique_lock<std::mutex>& held)
{
    run.part[p] = part_state::making;
    give_buffer(run, p, index);
    ++run.parts_in_hand;
    wake_for_work(run);
    let_go(run, held);
    make_part(run, p);
    held.lock();
}

// Whether the `count` parts from `p` on are made, ready for the writes.
bool made_ahead(const stream_run& run, std::uint32_t p, std::uint32_t count)
{
    for (std::uint32_t q = p; q < p + count; ++q)
        if (q < run.parts && run.part[q] != part_state::made &&
            run.part[q] != part_state::made_for_its_maker)
            return false;
    return true;
}

// What a write of a part came to: an ending signal caught before it, so
// that it was not made; or its error number (0: written whole).
struct write_result {
    bool signalled;
    int error;
};

// Writes part `p` for the thread that holds the writes; the lock is not
// held.
write_result write_part(const stream_run& run, std::uint32_t p)
{
    if (caught_ending_signal() != 0)
        return {true, 0};
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    part_words(run.words, p, first, count);
    return {false, write_table_words(*run.writer, buffer_of(run, p), count)};
}

// With the writes and the lock held, part `p` just written (`result`):
// goes on with the next part while it is made and its maker has left it
// (making it first where no one has yet), the lock let go for each write. A
// part whose maker waits for its turn gets the writes along with it.
void go_on_writing(stream_run& run, std::uint32_t p, std::uint32_t index, write_result result,
                   std::unique_lock<std::mutex>& held)
{
    for (;;) {
        if (result.signalled || result.error != 0) {
            if (result.signalled)
                run.stopped = true;
            else
                run.outcome.write_error = result.error;
            run.writing_stopped = result.error != 0;
            run.writes_over.store(true, std::memory_order_relaxed);
            break;
        }
        run.part[p] = part_state::written;
        run.buffer_in_use[run.buffer_of_part[p]] = false;
        run.parts_written.store(++p, std::memory_order_release);
        // A buffer is free. Waking a thread to make the part it takes costs
        // the writes 10 to 20 us a time (the wake of an idle CPU), so it is
        // left to the threads still at work while the next parts are made.
        if (!made_ahead(run, p, STREAM_WAITED_WRITES))
            wake_for_work(run);
        if (p == run.parts || run.part[p] == part_state::made_for_its_maker)
            break;
        if (run.part[p] == part_state::waiting && can_make(run, p)) {
            take_and_make(run, p, index, held);
            --run.parts_in_hand;
        } else if (run.part[p] != part_state::made) {
            break;
        }
        run.part[p] = part_state::made;  // and being written
        let_go(run, held);
        result = write_part(run, p);
        held.lock();
    }
    // A part whose maker waits keeps the writes: they are its maker's now.
    if (p == run.parts || run.part[p] != part_state::made_for_its_maker || !writes_go_on(run))
        run.writing = false;
    wake_for_work(run);
}

// Takes the writes and writes part `p`, the next to write, made (in hand
// where this thread made it); then goes on. With the lock held.
void write_in_order(stream_run& run, std::uint32_t p, std::uint32_t index,
                    std::unique_lock<std::mutex>& held)
{
    run.writing = true;
    if (run.part[p] != part_state::made)
        --run.parts_in_hand;
    run.part[p] = part_state::made;  // and being written
    let_go(run, held);
    const write_result result = write_part(run, p);
    held.lock();
    go_on_writing(run, p, index, result, held);
}

// Whether the maker of part `p` had better wait to write it itself: the
// writes will reach it with no wait but for STREAM_WAITED_WRITES writes at
// most (a thread holds them, and every part before `p` is made), and the
// maker could take nothing else now, the sieve ahead of the writes. Where
// it could, it goes on with the sieve.
bool worth_waiting_for(const stream_run& run, std::uint32_t p)
{
    const std::uint32_t turn = run.parts_written.load(std::memory_order_relaxed);
    // Once every slab is taken, nothing else is left to take: the maker
    // waits through as many writes as there are parts made ahead.
    const std::uint32_t waited =
        run.slabs_taken == run.sieve->slab_count ? run.buffer_count : STREAM_WAITED_WRITES;
    if (!run.writing || !writes_go_on(run) || p > turn + waited || slab_can_start(run) ||
        part_to_make(run) < run.parts)
        return false;
    for (std::uint32_t q = turn + 1; q < p; ++q)
        if (run.part[q] != part_state::made && run.part[q] != part_state::made_for_its_maker)
            return false;
    return true;
}

// Part `p`, just made by this thread and still in hand: written now where
// its turn has come; waited on where only writes come before it and there
// is nothing else to take, for their time at most, and then written from
// this thread's cache, the writes handed on to it; else left made for the
// thread that holds the writes to come. With the lock held.
void after_making(stream_run& run, std::uint32_t p, std::uint32_t index,
                  std::unique_lock<std::mutex>& held)
{
    const std::uint32_t turn = run.parts_written.load(std::memory_order_relaxed);
    if (!run.writing && turn == p && writes_go_on(run)) {
        write_in_order(run, p, index, held);
        return;
    }
    if (worth_waiting_for(run, p)) {
        run.part[p] = part_state::made_for_its_maker;
        let_go(run, held);
        // TURN_SPIN_ROUNDS a write to wait through: about 110 us, more than
        // a part's write takes.
        const std::uint32_t rounds = (p - turn) * TURN_SPIN_ROUNDS;
        bool handed = false;
        for (std::uint32_t round = 0; round < rounds; ++round) {
            handed = run.parts_written.load(std::memory_order_acquire) == p;
            if (handed || run.writes_over.load(std::memory_order_relaxed))
                break;
            relax_cpu();
        }
        if (handed) {
            // The writes are this thread's: the part goes out with no lock
            // to wait for.
            const write_result result = write_part(run, p);
            held.lock();
            --run.parts_in_hand;
            go_on_writing(run, p, index, result, held);
            return;
        }
        held.lock();
        // Handed meanwhile, or left waiting: then the part is the writes'.
        if (run.parts_written.load(std::memory_order_relaxed) == p && run.writing &&
            writes_go_on(run)) {
            write_in_order(run, p, index, held);
            return;
        }
    }
    run.part[p] = part_state::made;
    --run.parts_in_hand;
}

// Under the lock: slab `slab` is sieved. Once every slab is, the counter is
// read: the sieve's time ends here, whatever is still to be written.
void note_sieved(stream_run& run, std::uint32_t slab)
{
    const sieve_job& job = *run.sieve;
    run.slab_sieved[slab] = true;
    --run.slabs_in_hand;
    while (run.slabs_sieved < job.slab_count && run.slab_sieved[run.slabs_sieved])
        ++run.slabs_sieved;
    if (run.slabs_sieved == job.slab_count)
        run.outcome.clock_code = read_ms_count(run.outcome.t1);
}

// A worker: takes the writes, a part to make or the next slab, whichever
// it can first, and sleeps where it can take none.
void stream_work(std::uint32_t index, std::uint32_t, void* context)
{
    auto& run = *static_cast<stream_run*>(context);
    sieve_job& job = *run.sieve;
    std::uint32_t sieved = MAX_SLABS;  // the slab this thread sieved last
    // The calling thread starts last, once it has started the others, whose
    // first slabs are under way: it makes the buffers' pages meanwhile, at
    // once, so that no part waits for them when its slab is done.
    if (index == 0)
        populate_memory(run.buffers, std::size_t{run.buffer_count} * WRITE_WORDS * 4);
    std::unique_lock<std::mutex> held(run.lock);
    for (;;) {
        if (writes_can_be_taken(run)) {
            const std::uint32_t p = run.parts_written.load(std::memory_order_relaxed);
            run.writing = true;
            if (run.part[p] == part_state::waiting)
                take_and_make(run, p, index, held);
            write_in_order(run, p, index, held);
        } else if (const std::uint32_t p = part_to_make(run, sieved); p < run.parts) {
            take_and_make(run, p, index, held);
            after_making(run, p, index, held);
        } else if (slab_can_start(run)) {
            const std::uint32_t slab = run.slabs_taken++;
            ++run.slabs_in_hand;
            if (run.slabs_taken == job.slab_count)
                run.wake_all_due = true;  // the sleepers that have nothing left leave
            else
                wake_for_work(run);
            let_go(run, held);
            sieve_slab_into(job, slab, index, slot_of(run, slab),
                            sieved != MAX_SLABS && slab == sieved + 1);
            held.lock();
            note_sieved(run, slab);
            sieved = slab;
        } else if (run_over(run)) {
            run.wake_all_due = true;
            let_go(run, held);
            return;
        } else if (run.slabs_taken == job.slab_count || run.stopped) {
            // Nothing left that the threads still at work cannot do: this
            // one leaves now, rather than sleep until the last write and
            // then be woken, which on a host that parks idle CPUs can take
            // longer than the last writes themselves.
            let_go(run, held);
            return;
        } else if (run.wakes_due != 0 || run.wake_all_due) {
            let_go(run, held);  // the wakes owed before this one sleeps
            held.lock();
            continue;
        } else {
            ++run.sleepers;
            run.progress.wait(held);
            --run.sleepers;
            continue;
        }
        wake_for_work(run);
    }
}

}  // namespace

std::size_t streamed_memory_bytes(std::uint32_t max, std::uint32_t threads)
{
    std::uint32_t slots = 0;
    std::uint32_t slot_bytes = 0;
    std::uint32_t buffer_count = 0;
    ring_size(max, threads, slots, slot_bytes, buffer_count);
    return RUN_BYTES + (engine_state_bytes(threads) + 63) / 64 * 64 +
           std::size_t{slots} * slot_bytes + std::size_t{buffer_count} * WRITE_WORDS * 4;
}

write_outcome stream_table(table_writer& writer, void* memory, std::uint32_t max,
                           std::uint32_t threads)
{
    threads = threads < 1 ? 1 : threads > MAX_WORKERS ? MAX_WORKERS : threads;
    auto* bytes = static_cast<std::uint8_t*>(memory);
    auto& run = *new (bytes) stream_run;
    bytes += RUN_BYTES;
    std::uint8_t* const engine_state = bytes;
    bytes += (engine_state_bytes(threads) + 63) / 64 * 64;
    ring_size(max, threads, run.slots, run.slot_bytes, run.buffer_count);
    run.ring = bytes;
    run.buffers = reinterpret_cast<std::uint32_t*>(bytes + std::size_t{run.slots} * run.slot_bytes);
    for (std::uint32_t i = 0; i < MAX_WORKERS; ++i)
        run.home_buffer[i] = i % run.buffer_count;
    run.writer = &writer;
    run.words = words_of_table(max);
    run.parts = part_count(run.words);
    std::uint32_t workers = 0;
    engine_run* engine = prepare_engine_at(engine_state, run.ring, max, threads, false, workers);
    run.sieve = &engine->sieve;
    // The stream's own slabs in place of those the engine plans.
    sieve_job& job = engine->sieve;
    std::uint32_t largest = 0;
    job.slab_count = plan_slabs(job.bytes, threads, job.slab_start, largest);
    workers = threads < job.slab_count ? threads : job.slab_count;
    map_parts(run);
    (void)run_at_once(workers, &stream_work, &run);
    const write_outcome outcome = run.outcome;
    run.~stream_run();
    finish_engine(*engine);
    return outcome;
}

}  // namespace zerka::internal
