// SPDX-License-Identifier: BSD-2-Clause
// libzerka when the system refuses it memory: every map that zerka_open
// asks for failing in turn, with ENOMEM returned and every map made before
// undone; and a heap that is full, which the library needs nothing of.
// Built with mmap and munmap wrapped, and with an operator new of its own
// (support/heap_faults.cpp), so it runs wherever the tests run (a limit on
// the address space does not fit the sanitizers or the emulator of a
// foreign host).
#include "lib/zerka.h"
#include "reference/literal_sieve.hpp"
#include "support/files.hpp"
#include "support/heap_faults.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <sched.h>
#include <sys/mman.h>
#include <sys/types.h>
#include <unistd.h>

// The linker's names for the wrapped calls and the real ones.
// NOLINTBEGIN(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)
extern "C" {
void* __real_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                  off_t offset);
void* __real_mmap64(void* address, std::size_t length, int protection, int flags, int fd,
                    off_t offset);
int __real_munmap(void* address, std::size_t length);
}

namespace {

int maps_to_fail = -1;  // the maps that succeed before one fails; -1: none fails
int maps_held = 0;      // made and not undone

void* counted_map(void* memory)
{
    if (memory != MAP_FAILED)
        ++maps_held;
    return memory;
}

bool this_map_fails()
{
    if (maps_to_fail < 0 || maps_to_fail-- > 0)
        return false;
    errno = ENOMEM;
    return true;
}

}  // namespace

extern "C" void* __wrap_mmap(void* address, std::size_t length, int protection, int flags, int fd,
                             off_t offset)
{
    return this_map_fails()
               ? MAP_FAILED
               : counted_map(__real_mmap(address, length, protection, flags, fd, offset));
}

extern "C" void* __wrap_mmap64(void* address, std::size_t length, int protection, int flags, int fd,
                               off_t offset)
{
    return this_map_fails()
               ? MAP_FAILED
               : counted_map(__real_mmap64(address, length, protection, flags, fd, offset));
}

extern "C" int __wrap_munmap(void* address, std::size_t length)
{
    const int result = __real_munmap(address, length);
    if (result == 0)
        --maps_held;
    return result;
}
// NOLINTEND(bugprone-reserved-identifier,cert-dcl37-c,cert-dcl51-cpp)

namespace {

// Opens `path` with the map of index `failing` refused; its error.
int open_with_a_failing_map(const std::string& path, int failing)
{
    maps_to_fail = failing;
    zerka_table* table = nullptr;
    const int error = zerka_open(path.c_str(), &table);
    maps_to_fail = -1;
    zerka_close(table);
    return error;
}

TEST(LibraryMemory, EveryRefusedMapIsNoMemoryAndLeavesNoMap)
{
    char folder[] = "/tmp/zerka-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/t.o8";
    zt::write_file(file, zt::words_to_bytes(literal_sieve(1000000)));
    // A regular file takes one map; a pipe two, for what it reads and for
    // the handle.
    EXPECT_EQ(open_with_a_failing_map(file, 0), ENOMEM);
    EXPECT_EQ(maps_held, 0);
    EXPECT_EQ(open_with_a_failing_map(file, 1), 0);
    EXPECT_EQ(maps_held, 0);
    for (int failing = 0; failing < 3; ++failing) {
        int ends[2];
        ASSERT_EQ(pipe(ends), 0);
        const std::string table = zt::words_to_bytes(literal_sieve(100000));
        ASSERT_EQ(write(ends[1], table.data(), table.size()), static_cast<ssize_t>(table.size()));
        close(ends[1]);
        const int error =
            open_with_a_failing_map("/proc/self/fd/" + std::to_string(ends[0]), failing);
        close(ends[0]);
        EXPECT_EQ(error, failing < 2 ? ENOMEM : 0) << failing;
        EXPECT_EQ(maps_held, 0) << failing;
    }
    zt::remove_tree(folder);
}

// A sieve takes two maps, the handle's and the sieve's: each refused in turn
// is ENOMEM, with nothing left behind.
TEST(LibraryMemory, EveryRefusedMapOfASieveIsNoMemoryAndLeavesNoMap)
{
    for (int failing = 0; failing < 3; ++failing) {
        maps_to_fail = failing;
        zerka_table* table = nullptr;
        const int error = zerka_sieve(1000000, &table);
        maps_to_fail = -1;
        EXPECT_EQ(error, failing < 2 ? ENOMEM : 0) << failing;
        zerka_close(table);
        EXPECT_EQ(maps_held, 0) << failing;
    }
}

// An open on threads of its own, on a heap that is full: the threads start
// all the same, and the open ends as ever, never by an exception that no
// one catches.
TEST(LibraryMemory, AFullHeapLeavesTheOpenAsEver)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0 || CPU_COUNT(&set) < 2)
        GTEST_SKIP() << "one CPU: the open starts no thread";
    char folder[] = "/tmp/zerka-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/t.o8";
    // Four parts of the open, so that it reads on threads.
    zt::write_file(file, zt::words_to_bytes(literal_sieve(64 * (1u << 20) - 1)));
    zerka_table* table = nullptr;
    zt::limit_allocations(0);
    const int error = zerka_open(file.c_str(), &table);
    zt::limit_allocations(-1);
    ASSERT_EQ(error, 0);
    std::uint64_t count = 0;
    EXPECT_EQ(zerka_count(table, 2, 10000000, &count), 0);
    EXPECT_EQ(count, 664579u);
    zerka_close(table);
    zt::remove_tree(folder);
}

// A tuplet index whose map is refused leaves its k to passes over the
// ranges' words: that count and every later one right, no map tried again
// for it, none left behind; another k still gets its index.
TEST(LibraryMemory, ARefusedTupletIndexIsAnsweredByPasses)
{
    char folder[] = "/tmp/zerka-test-XXXXXX";
    ASSERT_NE(mkdtemp(folder), nullptr);
    const std::string file = std::string(folder) + "/t.o8";
    zt::write_file(file, zt::words_to_bytes(literal_sieve(1000000)));
    zerka_table* passes = nullptr;
    zerka_table* indexed = nullptr;
    ASSERT_EQ(zerka_open(file.c_str(), &passes), 0);
    ASSERT_EQ(zerka_open(file.c_str(), &indexed), 0);
    const int handles_maps = maps_held;
    maps_to_fail = 0;
    std::uint64_t count = 0;
    EXPECT_EQ(zerka_count_tuplets(passes, 2, 0, 1000000, &count), 0);
    maps_to_fail = -1;
    EXPECT_EQ(count, 8169u);  // the twin pairs below 10^6
    EXPECT_EQ(maps_held, handles_maps);
    std::uint64_t expected = 0;
    for (std::uint32_t min = 0; min < 1000000; min += 77777) {
        const std::uint32_t max = std::min(min + 300000, 1000000u);
        EXPECT_EQ(zerka_count_tuplets(passes, 2, min, max, &count), 0);
        EXPECT_EQ(zerka_count_tuplets(indexed, 2, min, max, &expected), 0);
        EXPECT_EQ(count, expected) << min;
    }
    EXPECT_EQ(maps_held, handles_maps + 1);  // the twins' index of `indexed` alone
    EXPECT_EQ(zerka_count_tuplets(passes, 3, 0, 1000000, &count), 0);
    EXPECT_EQ(count, 2837u);  // the prime triplets below 10^6
    EXPECT_EQ(maps_held, handles_maps + 2);
    zerka_close(passes);
    zerka_close(indexed);
    EXPECT_EQ(maps_held, 0);
    zt::remove_tree(folder);
}

// A question past a table reserves its memory in one map: refused, it is
// ENOMEM with the answer and *from untouched and nothing left behind, by
// streams, by windows and by tests of a narrow range's survivors alike.
// Below 2^32 the count table and a stretch sieved on the stack need none.
TEST(LibraryMemory, ARefusedMapOfTheRangeSieveIsNoMemory)
{
    struct range {
        std::uint64_t lo;
        std::uint64_t hi;
    };
    const range ranges[] = {
        {5000000000ull, 6000000000ull},              // streams
        {1000000000000000ull, 1000000100000000ull},  // windows, with large primes
        {UINT64_MAX - 100000, UINT64_MAX},           // a narrow range high up
    };
    for (const range r : ranges) {
        std::uint64_t count = 77;
        maps_to_fail = 0;
        EXPECT_EQ(zerka_count64(nullptr, r.lo, r.hi, &count), ENOMEM) << r.lo;
        maps_to_fail = 0;
        EXPECT_EQ(zerka_count_tuplets64(nullptr, 2, r.lo, r.hi, &count), ENOMEM) << r.lo;
        std::uint64_t from = r.lo;
        std::uint64_t out[16];
        std::size_t got = 77;
        maps_to_fail = 0;
        EXPECT_EQ(zerka_primes64(nullptr, &from, r.hi, out, 16, &got), ENOMEM) << r.lo;
        maps_to_fail = -1;
        EXPECT_EQ(count, 77u);
        EXPECT_EQ(from, r.lo);
        EXPECT_EQ(got, 77u);
        EXPECT_EQ(maps_held, 0) << r.lo;
    }
    maps_to_fail = 0;
    std::uint64_t prime = 77;
    EXPECT_EQ(zerka_nth_prime64(nullptr, 210000000, &prime), ENOMEM);  // past 2^32
    EXPECT_EQ(prime, 77u);
    maps_to_fail = 0;
    std::uint64_t count = 0;
    EXPECT_EQ(zerka_count64(nullptr, 1000000000, 2000000000, &count), 0);
    EXPECT_EQ(count, 47374753u);
    EXPECT_EQ(zerka_nth_prime64(nullptr, 100000000, &prime), 0);
    EXPECT_EQ(prime, 2038074743u);
    EXPECT_EQ(maps_to_fail, 0);  // not one map asked for
    maps_to_fail = -1;
    EXPECT_EQ(maps_held, 0);
}

}  // namespace
