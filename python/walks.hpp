// SPDX-License-Identifier: BSD-2-Clause
// The walks of zerka.Table and of the module: primes and tuplets into new
// arrays, and iter_primes, an iterator over a range a buffer at a time
// (zerka.PrimeIterator).
#ifndef ZERKA_PYTHON_WALKS_HPP
#define ZERKA_PYTHON_WALKS_HPP

#include "python.hpp"

#include <cstddef>

namespace zerka::internal {

// The primes an iterator takes at a time at first: 32 KiB, a fill of about
// 4 us from a table, against which the GIL's release and return cost about
// 1 %. Where a fill takes ITERATOR_SLOW_FILL_NS or more (beyond a table,
// high up, each fill sieves anew from its start: 42 ms for 4096 primes
// near 10^18), the next takes ITERATOR_GROWTH times as many, up to
// ITERATOR_MOST_PRIMES (8 MiB), so that the sieve's start is paid once for
// many primes.
constexpr std::size_t ITERATOR_BUFFER_PRIMES = 4096;
constexpr long long ITERATOR_SLOW_FILL_NS = 2000000;
constexpr std::size_t ITERATOR_GROWTH = 4;
constexpr std::size_t ITERATOR_MOST_PRIMES = std::size_t{1} << 20;

extern PyTypeObject iterator_type;

PyObject* table_primes(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* table_tuplets(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* table_iter_primes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames);
PyObject* module_primes(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames);
PyObject* module_tuplets(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                         PyObject* kwnames);
PyObject* module_iter_primes(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames);

}  // namespace zerka::internal

#endif
