// SPDX-License-Identifier: BSD-2-Clause
// Runs a zerka binary as a child process in a scratch folder and captures
// what it leaves behind: standard output, standard error, the exit status.
#pragma once

#include "support/files.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zt {

enum class Stdout { capture, dev_full, closed, broken_pipe };

struct Outcome {
    std::string out;
    std::string err;
    int status = -1;            // the exit status, or 128 + the signal that ended it
    int stdout_pipe_bytes = 0;  // the captured pipe's size once the run closed it, or 0
};

struct Options {
    std::string binary = ZERKA_BINARY;
    std::string cwd = ".";
    std::string program = "zerka";  // entry 0 of the argument vector
    long file_size_limit = -1;      // RLIMIT_FSIZE in bytes
    bool ignore_sigxfsz = true;     // with a file size limit: SIGXFSZ ignored, else default
    bool empty_dev = false;         // /dev an empty folder (a mount namespace of its own)
    long address_space_limit = -1;  // RLIMIT_AS in bytes
    long stack_limit = -1;          // RLIMIT_STACK in bytes: the main thread's and every thread's
    Stdout stdout_kind = Stdout::capture;
    std::string cut_when_output;      // a file cut to 4 bytes once the output...
    std::size_t cut_after_bytes = 0;  // ...holds more than this
    std::vector<std::string> env;     // extra NAME=value entries
    std::string stdout_file;          // standard output to this file (created or emptied)...
    bool append_stdout = false;       // ...or appended to
    int stdout_pipe_bytes = 0;        // the captured pipe made this large first (F_SETPIPE_SZ)...
    bool nonblocking_stdout = false;  // ...O_NONBLOCK on it...
    int first_read_delay_ms = 0;      // ...read only after this long
    // Called with the output so far each time more arrives.
    std::function<void(const std::string&)> on_output;
    // The reader of standard output leaves (closes its end) once this says
    // so of the output so far, and then calls on_left.
    std::function<bool(const std::string&)> leave_output_when;
    std::function<void()> on_left;
    bool sigpipe_ignored = false;  // the run starts with SIGPIPE ignored, as a parent may ask
    int deadline_seconds = 0;      // the run is killed (SIGKILL) after this long; 0: never
    int cpus = 0;                  // the run may use only this many of the CPUs; 0: all
};

// The status of a run whose /dev could not be emptied (not root, say).
constexpr int NO_MOUNT_NAMESPACE = 123;

Outcome run(const std::vector<std::string>& args, const Options& options);

// Why a limit on the address space says nothing of the tool in this build
// (the sanitizers and an emulator reserve large areas of their own), or
// empty when it does.
std::string address_space_limit_unfit();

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
