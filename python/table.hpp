// SPDX-License-Identifier: BSD-2-Clause
// zerka.Table: a libzerka handle as a Python object and its lifetime: made
// by open and sieve, closed by close, a with block or its end.
#ifndef ZERKA_PYTHON_TABLE_HPP
#define ZERKA_PYTHON_TABLE_HPP

#include "python.hpp"

#include "lib/zerka.h"

#include <cstdint>

namespace zerka::internal {

// zerka.Table.
struct table_object {
    PyObject_HEAD
    // The library's handle, null once closed; read and changed with the GIL
    // held only.
    zerka_table* handle;
    PyObject* weak_references;
    // The leases on the handle in flight (lease.hpp), which its close waits
    // for before it frees the handle.
    Py_ssize_t leases;
    // What the handle holds, kept from its making: its last number and the
    // primes up to it. Questions of numbers up to them are lookups.
    std::uint32_t covers;
    std::uint64_t primes;
};

extern PyTypeObject table_type;

inline table_object* as_table(PyObject* object)
{
    return reinterpret_cast<table_object*>(object);
}

// A new zerka.Table that owns `handle`; null with the interpreter's error
// set, the handle closed.
PyObject* new_table(zerka_table* handle);

}  // namespace zerka::internal

#endif
