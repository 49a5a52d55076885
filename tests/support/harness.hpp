// Runs a zerka binary as a child process in a scratch folder and captures
// what it leaves behind: standard output, standard error, the exit status.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace zt {

enum class Stdout { capture, dev_full, closed, broken_pipe };

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;  // the exit status, or 128 + the signal that ended it
};

struct Options {
    std::string binary = ZERKA_BINARY;
    std::string cwd = ".";
    std::string program = "zerka";  // entry 0 of the argument vector
    long file_size_limit = -1;      // RLIMIT_FSIZE in bytes
    bool ignore_sigxfsz = true;     // with a file size limit: SIGXFSZ ignored, else default
    bool empty_dev = false;         // /dev an empty folder (a mount namespace of its own)
    long address_space_limit = -1;  // RLIMIT_AS in bytes
    Stdout stdout_kind = Stdout::capture;
    std::string cut_at_first_output;  // a file cut to 4 bytes once output arrives
    std::vector<std::string> env;     // extra NAME=value entries
};

// The status of a run whose /dev could not be emptied (not root, say).
constexpr int NO_MOUNT_NAMESPACE = 123;

Outcome run(const std::vector<std::string>& args, const Options& options);

// Why a limit on the address space says nothing of the tool in this build
// (the sanitizers and an emulator reserve large areas of their own), or
// empty when it does.
std::string address_space_limit_unfit();

std::string read_file(const std::string& path);
void write_file(const std::string& path, const std::string& bytes);
bool file_exists(const std::string& path);
// Removal where a leftover only costs space in /tmp: the result is not needed.
void remove_file(const std::string& path);
void remove_tree(const std::string& path);

// The banner line and the usage text for `program` exactly as the tool prints them.
std::string banner();
std::string usage_text(const std::string& program = "zerka");

// The bytes of a little-endian word sequence, as a table file holds them.
std::string words_to_bytes(const std::vector<std::uint32_t>& words);
std::uint32_t word_at(const std::string& bytes, std::size_t index);

// A fresh folder per test, removed afterwards, in which the tool runs.
class ScratchDir : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    std::string path(const std::string& name) const { return dir_ + "/" + name; }
    Outcome zerka(const std::vector<std::string>& args, Options options = {});
    std::string dir_;
};

}  // namespace zt

namespace zt {

// The seed of a random test: ZERKA_TEST_SEED when set, so that a failure
// can be replayed, else a fresh one. Trace it with seed_trace.
unsigned test_seed();
std::string seed_trace(unsigned seed);

// The primes in lo ... hi by trial division: an oracle independent of the tool.
std::vector<std::uint32_t> primes_between(std::uint64_t lo, std::uint64_t hi);

// The primes of lo ... hi as primesieve (an independent sieve) lists them;
// false when it cannot be run.
bool primesieve_primes(std::uint64_t lo, std::uint64_t hi, std::vector<std::uint32_t>& primes);
bool have_primesieve();

// The listing the rules give for `primes` (already limited to the range):
// the header, the numbers one per line or in 11-character fields with a
// break before a number once a row holds `cols`, and the closing line.
std::string expected_listing(std::uint32_t min, std::uint32_t upper, std::int32_t cols,
                             const std::vector<std::uint32_t>& primes);

}  // namespace zt
