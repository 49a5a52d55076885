// SPDX-License-Identifier: BSD-2-Clause
// The interpreter's and numpy's C interfaces as every file of the module
// includes them, and the references and iterators the module owns.
#ifndef ZERKA_PYTHON_PYTHON_HPP
#define ZERKA_PYTHON_PYTHON_HPP

#define PY_SSIZE_T_CLEAN
#include <Python.h>
// numpy's C interface: one table of its functions for the whole module,
// which module.cpp imports when the module is loaded.
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#define PY_ARRAY_UNIQUE_SYMBOL zerka_python_numpy_api
#ifndef ZERKA_PYTHON_IMPORTS_NUMPY
#define NO_IMPORT_ARRAY
#endif
#include <numpy/arrayobject.h>

#include <memory>

namespace zerka::internal {

// A reference owned, dropped at the end of its scope.
struct drop_reference {
    void operator()(PyObject* object) const { Py_DECREF(object); }
};
using owned = std::unique_ptr<PyObject, drop_reference>;

struct free_iterator {
    void operator()(NpyIter* iterator) const { NpyIter_Deallocate(iterator); }
};
using owned_iterator = std::unique_ptr<NpyIter, free_iterator>;

inline PyArrayObject* as_array(PyObject* object)
{
    return reinterpret_cast<PyArrayObject*>(object);
}

// The fast calling convention's functions as a method table holds them,
// told apart by the flags beside.
template <typename Function> PyCFunction method(Function function)
{
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(function));
}

constexpr int FAST = METH_FASTCALL | METH_KEYWORDS;

// A method of the fast calling convention with names.
using fast_method = PyObject* (*)(PyObject* self, PyObject* const* args, Py_ssize_t nargs,
                                  PyObject* kwnames);

}  // namespace zerka::internal

#endif
