// SPDX-License-Identifier: BSD-2-Clause
// The library's errors in Python's words: a closed table, a k out of
// bounds, an answer that a result's dtype cannot hold, a file's errors by
// errno or as zerka.TableError, memory as MemoryError.
#ifndef ZERKA_PYTHON_ERRORS_HPP
#define ZERKA_PYTHON_ERRORS_HPP

#include "python.hpp"

#include <cstdint>

namespace zerka::internal {

// zerka.TableError, made when the module is.
extern PyObject* table_error;

// ValueError: the table is closed.
void closed_error(const char* function);

// ValueError: no k-tuplets of this k.
void bad_k(const char* function, std::uint64_t k);

// OverflowError: `answer`, the answer for the numbers asked (`count` of
// them, named by `names`), does not fit a result of dtype uint32.
void does_not_fit(const char* function, const char* const* names, const std::uint64_t* asked,
                  int count, std::uint64_t answer);

// Any other error of the library: MemoryError for ENOMEM, else ValueError
// with its words (none that a question should meet).
void library_error(const char* function, int code);

// A range's error: EINVAL for its k, else library_error.
void range_error(const char* function, int code, std::uint64_t k);

// The library's error of a table file in Python's words: the system's as
// OSError by its errno (FileNotFoundError, PermissionError,
// BlockingIOError, ...), a file that is no table as zerka.TableError, both
// with the file's name; memory as MemoryError.
void file_error(int code, PyObject* filename);

}  // namespace zerka::internal

#endif
