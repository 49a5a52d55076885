// SPDX-License-Identifier: BSD-2-Clause
// Linked with --wrap=close into a test program: every close of the tool's
// own code fails with EIO, as a close can on a file whose data never
// reached the disk.
#include <cerrno>

// The linker's --wrap option gives the name.
extern "C" int __wrap_close(int)  // NOLINT(bugprone-reserved-identifier)
{
    errno = EIO;
    return -1;
}
