// SPDX-License-Identifier: BSD-2-Clause
// The walks of zerka.Table: primes and tuplets into new arrays, filled in
// place over the workers, and iter_primes, an iterator over a range a
// buffer at a time (zerka.PrimeIterator).
#ifndef ZERKA_PYTHON_WALKS_HPP
#define ZERKA_PYTHON_WALKS_HPP

#include "python.hpp"

#include <cstddef>

namespace zerka::internal {

// The primes an iterator takes at a time: 16 KiB, a fill of about 4 us,
// against which the GIL's release and return cost about 1 %.
constexpr std::size_t ITERATOR_BUFFER_PRIMES = 4096;

extern PyTypeObject iterator_type;

PyObject* table_primes(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* table_tuplets(PyObject* self, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
PyObject* table_iter_primes(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames);

}  // namespace zerka::internal

#endif
