// SPDX-License-Identifier: BSD-2-Clause
// The turn order on its own: turns go out in order on any count of
// workers, a stop reaches every waiter, a worker that fails ends the turns
// after the ones before it; and run_in_parallel tells every worker the
// count that runs.
#include "process/threads.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

using namespace zerka::internal;

namespace {

struct turns_run {
    turn_order order;
    std::uint32_t turns = 0;
    std::uint32_t failing_turn = 0xFFFFFFFFu;  // the turn whose worker fails
    std::vector<std::uint32_t> done;           // the turns, as they went out
    std::atomic<std::uint32_t> refused{0};     // waits that got false
    std::atomic<std::uint32_t> workers_told{0};
};

// Turn t is worker t mod workers's: it waits, puts its turn out, passes.
void take_turns(std::uint32_t index, std::uint32_t workers, void* context)
{
    turns_run& run = *static_cast<turns_run*>(context);
    run.workers_told.store(workers);
    for (std::uint32_t turn = index; turn < run.turns; turn += workers) {
        if (!wait_for_turn(run.order, turn)) {
            run.refused.fetch_add(1);
            return;
        }
        if (turn == run.failing_turn) {
            stop_turns(run.order);
            return;
        }
        run.done.push_back(turn);  // only the holder of the turn touches it
        pass_turn(run.order);
    }
}

TEST(TurnOrder, TurnsGoOutInOrderOnAnyCountOfWorkers)
{
    for (const std::uint32_t workers : {1u, 2u, 3u, 8u, 16u, MAX_WORKERS}) {
        turns_run run;
        run.turns = 2000;
        reset_turns(run.order, workers);
        const std::uint32_t started = run_in_parallel(workers, &take_turns, &run);
        EXPECT_EQ(started, workers);
        EXPECT_EQ(run.workers_told.load(), started);
        ASSERT_EQ(run.done.size(), run.turns) << workers << " workers";
        for (std::uint32_t t = 0; t < run.turns; ++t)
            ASSERT_EQ(run.done[t], t) << workers << " workers";
        EXPECT_EQ(run.refused.load(), 0u);
        EXPECT_FALSE(turns_stopped(run.order));
    }
}

TEST(TurnOrder, AWorkerThatFailsStopsTheTurnsAfterTheOnesBeforeIt)
{
    // The first turn, one in mid-run, the last; every other worker is
    // waiting, or comes to wait, and gets false.
    for (const std::uint32_t workers : {1u, 2u, 7u})
        for (const std::uint32_t failing : {0u, 733u, 999u}) {
            turns_run run;
            run.turns = 1000;
            run.failing_turn = failing;
            reset_turns(run.order, workers);
            const std::uint32_t started = run_in_parallel(workers, &take_turns, &run);
            ASSERT_EQ(run.done.size(), failing) << workers << " workers, turn " << failing;
            for (std::uint32_t t = 0; t < failing; ++t)
                ASSERT_EQ(run.done[t], t);
            EXPECT_TRUE(turns_stopped(run.order));
            // Every other worker with a turn after the failing one leaves
            // through a refused wait.
            std::uint32_t still_had_turns = 0;
            for (std::uint32_t w = 0; w < started; ++w) {
                const std::uint32_t next = failing + (w + started - failing % started) % started;
                still_had_turns += w != failing % started && next < run.turns ? 1 : 0;
            }
            EXPECT_EQ(run.refused.load(), still_had_turns) << workers << " workers";
        }
}

// Worker 0 stops the turns while every other waits for a turn that never
// comes: each wait, asleep by then, ends with false.
void wait_for_a_late_turn(std::uint32_t index, std::uint32_t, void* context)
{
    turns_run& run = *static_cast<turns_run*>(context);
    if (index == 0) {
        while (run.workers_told.load() == 0)
            ;  // the others start waiting meanwhile
        stop_turns(run.order);
        return;
    }
    run.workers_told.store(1);
    if (!wait_for_turn(run.order, 1000 + index))
        run.refused.fetch_add(1);
}

TEST(TurnOrder, AStopWakesEveryWaiter)
{
    turns_run run;
    reset_turns(run.order, 8);
    const std::uint32_t started = run_in_parallel(8, &wait_for_a_late_turn, &run);
    EXPECT_EQ(run.refused.load(), started - 1);
    // A wait after the stop gets false at once; a turn already past is had.
    EXPECT_FALSE(wait_for_turn(run.order, 5));
    turns_run passed;
    reset_turns(passed.order, 1);
    pass_turn(passed.order);
    pass_turn(passed.order);
    EXPECT_TRUE(wait_for_turn(passed.order, 1));
    EXPECT_TRUE(wait_for_turn(passed.order, 2));
}

TEST(TurnOrder, WorkersAreCappedAndOneCpuIsOneThread)
{
    turns_run run;
    run.turns = 10;
    reset_turns(run.order, MAX_WORKERS);
    EXPECT_EQ(run_in_parallel(MAX_WORKERS + 5, &take_turns, &run), MAX_WORKERS);
    EXPECT_GE(cpus_to_run_on(), 1u);
}

}  // namespace
