// SPDX-License-Identifier: BSD-2-Clause
// zerka.Table: its making, closing and freeing, save, its properties, and
// the table of its methods.
#include "table.hpp"

#include "arguments.hpp"
#include "docstrings.hpp"
#include "errors.hpp"
#include "lease.hpp"
#include "questions.hpp"
#include "walks.hpp"

#include <cstddef>

namespace zerka::internal {

// Takes over the handle from the call on, whether or not it succeeds, so a caller must not close
// it after a null return.
PyObject* new_table(zerka_table* handle)
{
    // tp_alloc zero-fills the object, which is why weak_references needs no assignment below and
    // reads as null in table_dealloc.
    PyObject* object = table_type.tp_alloc(&table_type, 0);
    if (object == nullptr) {
        zerka_close(handle);
        return nullptr;
    }
    table_object* self = as_table(object);
    self->handle = handle;
    self->leases = 0;
    self->covers = zerka_covers(handle);
    // The count runs from 0 to covers, the whole table. Where it fails the table is still made,
    // with primes at 0 and no Python error set.
    if (zerka_count(handle, 0, self->covers, &self->primes) != 0)
        self->primes = 0;
    return object;
}

namespace {

// Weak references are cleared first, while the object is still whole, since their callbacks run
// Python code. After an earlier close() the handle is already null here.
void table_dealloc(PyObject* object)
{
    table_object* self = as_table(object);
    if (self->weak_references != nullptr)
        PyObject_ClearWeakRefs(object);
    // No question is in flight: each holds a reference.
    zerka_close(self->handle);
    Py_TYPE(object)->tp_free(object);
}

// The handle is nulled with the GIL held, so of several closing threads just one gets to free it.
// A second close() returns None at once, even while the first still waits for its leases.
PyObject* table_close(PyObject* object, PyObject* /*unused*/)
{
    table_object* self = as_table(object);
    zerka_table* handle = self->handle;
    if (handle == nullptr)
        Py_RETURN_NONE;
    // No question starts from here on; those in flight land first.
    self->handle = nullptr;
    // The wait lasts as long as the questions in flight, so other Python threads are let run
    // meanwhile.
    Py_BEGIN_ALLOW_THREADS
    wait_for_leases(self);
    // Frees through the local copy, as the field is null by now, and after the wait, as a question
    // under lease still reads the table.
    zerka_close(handle);
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
}

// Refuses a closed table on entry, so that a with block fails before its body runs.
PyObject* table_enter(PyObject* object, PyObject* /*unused*/)
{
    if (as_table(object)->handle == nullptr) {
        closed_error("__enter__");
        return nullptr;
    }
    // The caller of __enter__ receives a reference of its own to the same table.
    Py_INCREF(object);
    return object;
}

// Closes whether or not the block raised. The None it returns is false, so an exception from the
// block carries on.
PyObject* table_exit(PyObject* object, PyObject* const* /*args*/, Py_ssize_t /*nargs*/)
{
    return table_close(object, nullptr);
}

// Failure has two separate paths: false from without_gil means the library was not asked, while a
// nonzero code is the library's own and becomes a Python error only once the GIL is back.
PyObject* table_save(PyObject* object, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames)
{
    static const char* const names[] = {"path"};
    PyObject* given[1] = {};
    owned encoded;
    owned name;
    if (!take_arguments("save", names, 1, 1, args, nargs, kwnames, given) ||
        !take_path(given[0], &encoded, &name))
        return nullptr;
    // Points into the bytes object that `encoded` owns until this function returns, so it stays
    // valid while the GIL is released.
    const char* path = PyBytes_AS_STRING(encoded.get());
    int code = 0;
    if (!without_gil(as_table(object), "save",
                     [&](const zerka_table* handle) { code = zerka_save(handle, path); }))
        return nullptr;
    if (code != 0) {
        file_error(code, name.get());
        return nullptr;
    }
    Py_RETURN_NONE;
}

// Needs no lease: the GIL is held throughout, and close() must take it to null the handle before
// freeing it.
PyObject* table_covers(PyObject* object, void* /*unused*/)
{
    const zerka_table* handle = as_table(object)->handle;
    if (handle == nullptr) {
        closed_error("covers");
        return nullptr;
    }
    return PyLong_FromUnsignedLong(zerka_covers(handle));
}

// Turns True as soon as close() begins, even if questions in flight still hold it up.
PyObject* table_closed(PyObject* object, void* /*unused*/)
{
    return PyBool_FromLong(static_cast<long>(as_table(object)->handle == nullptr));
}

// Describes a closed table instead of raising, so that printing one in a traceback or debugger
// works.
PyObject* table_repr(PyObject* object)
{
    const zerka_table* handle = as_table(object)->handle;
    if (handle == nullptr)
        return PyUnicode_FromString("<zerka.Table closed>");
    return PyUnicode_FromFormat("<zerka.Table covers=%u>", zerka_covers(handle));
}

// No pickle, nor copy: a table is its memory, up to a quarter of a
// gigabyte; a file carries it across.
PyObject* table_reduce(PyObject* /*object*/, PyObject* /*unused*/)
{
    // Both pickle and copy reach an overridden __reduce__ through object.__reduce_ex__, so this
    // one error stops the two.
    PyErr_SetString(PyExc_TypeError, "cannot pickle 'zerka.Table' object: save() it to a file, "
                                     "and zerka.open() that");
    return nullptr;
}

// Handlers that take more than the two arguments of a PyCFunction go through method(); the
// METH_NOARGS ones already have that signature. The null entry ends the table.
PyMethodDef table_methods[] = {
    {"is_prime", method(table_is_prime), FAST, is_prime_doc},
    {"count", method(table_count), FAST, count_doc},
    {"nth_prime", method(table_nth_prime), FAST, nth_prime_doc},
    {"next_prime", method(table_next_prime), FAST, next_prime_doc},
    {"prev_prime", method(table_prev_prime), FAST, prev_prime_doc},
    {"count_tuplets", method(table_count_tuplets), FAST, count_tuplets_doc},
    {"primes", method(table_primes), FAST, primes_doc},
    {"tuplets", method(table_tuplets), FAST, tuplets_doc},
    {"iter_primes", method(table_iter_primes), FAST, iter_primes_doc},
    {"save", method(table_save), FAST, save_doc},
    {"close", table_close, METH_NOARGS, close_doc},
    {"__enter__", table_enter, METH_NOARGS, enter_doc},
    {"__exit__", method(table_exit), METH_FASTCALL, exit_doc},
    {"__reduce__", table_reduce, METH_NOARGS, reduce_doc},
    {nullptr, nullptr, 0, nullptr},
};

// The null setters make both properties read-only: assigning to one raises AttributeError.
PyGetSetDef table_properties[] = {
    {"covers", table_covers, nullptr, covers_doc, nullptr},
    {"closed", table_closed, nullptr, closed_doc, nullptr},
    {nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

// The interpreter's structures are named field by field; those not named
// are null, as the interpreter means them to be.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
PyTypeObject table_type = {
    .ob_base = {PyObject_HEAD_INIT(nullptr) 0},
    .tp_name = "zerka.Table",
    .tp_basicsize = sizeof(table_object),
    .tp_dealloc = table_dealloc,
    .tp_repr = table_repr,
    .tp_flags = Py_TPFLAGS_DEFAULT,
    .tp_doc = table_doc,
    .tp_weaklistoffset = offsetof(table_object, weak_references),
    .tp_methods = table_methods,
    .tp_getset = table_properties,
};
#pragma GCC diagnostic pop

}  // namespace zerka::internal
