// SPDX-License-Identifier: BSD-2-Clause
// The library's errors in Python's words: a closed table, a number past the
// table's end, a k out of bounds, a file's errors by errno or as
// zerka.TableError, memory as MemoryError.
#ifndef ZERKA_PYTHON_ERRORS_HPP
#define ZERKA_PYTHON_ERRORS_HPP

#include "python.hpp"

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal {

// zerka.TableError, made when the module is.
extern PyObject* table_error;

// ValueError: the table is closed.
void closed_error(const char* function);

// What the words of a question's error say of its table.
struct table_facts {
    std::uint32_t covers = 0;
    std::uint64_t primes = 0;
};

// The facts of an open handle.
table_facts facts_of(const zerka_table* handle);

// ValueError: `name` = n lies past the table's end.
void past_the_end(const char* function, const char* name, std::uint32_t n,
                  const table_facts& facts);

// ValueError: no k-tuplets of this k.
void bad_k(const char* function, std::uint32_t k);

// Any other error of the library, which no question should meet.
void library_error(const char* function, int code);

// A range's error: ERANGE for its max, EINVAL for its k.
void range_error(const char* function, int code, std::uint32_t k, std::uint32_t max,
                 const table_facts& facts);

// next_prime's and prev_prime's errors: n past the end, or no prime on
// their side of it.
void neighbour_error(const char* function, int code, std::uint32_t n, const table_facts& facts,
                     bool upward);

// The library's error of a table file in Python's words: the system's as
// OSError by its errno (FileNotFoundError, PermissionError,
// BlockingIOError, ...), a file that is no table as zerka.TableError, both
// with the file's name; memory as MemoryError.
void file_error(int code, PyObject* filename);

}  // namespace zerka::internal

#endif
