// SPDX-License-Identifier: BSD-2-Clause
// Starting the run: what the process must have in place before the mode
// opens any file or writes anything.
#pragma once

namespace zerka::internal {

// Makes sure descriptors 0, 1 and 2 are in use, so that no table file can
// take one of them and receive what is printed: a closed one is taken by a
// read-only /dev/null, on which every write fails with EBADF just as it
// would on the closed descriptor. Ignores SIGXFSZ for the whole run, so that
// a write past a file-size limit, to the table or to standard output, fails
// with EFBIG and is reported instead of the signal ending the run silently.
void start_process();

}  // namespace zerka::internal
