// SPDX-License-Identifier: BSD-2-Clause
// zerka._zerka, the Python module's extension: its types, its functions and
// its constants, made when the module is loaded.
#define ZERKA_PYTHON_IMPORTS_NUMPY
#include "python.hpp"

#include "docstrings.hpp"
#include "errors.hpp"
#include "functions.hpp"
#include "lease.hpp"
#include "table.hpp"
#include "walks.hpp"

#include "lib/zerka.h"

namespace zerka::internal {

namespace {

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// The size of -1 says that the module keeps its state in C globals, table_error and the static
// types among them, so it does not support sub-interpreters.
PyModuleDef module_definition = {
    .m_base = PyModuleDef_HEAD_INIT,
    .m_name = "zerka._zerka",
    .m_doc = module_doc,
    .m_size = -1,
    .m_methods = module_functions,
};
#pragma GCC diagnostic pop

PyObject* make_module()
{
    // numpy's function table must be filled before any PyArray call, and the chain stops at the
    // first step that fails.
    if (_import_array() < 0 || PyType_Ready(&table_type) < 0 || PyType_Ready(&iterator_type) < 0 ||
        !hold_leases_across_fork())
        return nullptr;
    owned module(PyModule_Create(&module_definition));
    if (!module)
        return nullptr;
    // The global keeps this reference for C code that raises the error; PyModule_AddObjectRef
    // below takes one of its own, so deleting the module's attribute leaves table_error valid.
    table_error =
        PyErr_NewExceptionWithDoc("zerka.TableError", table_error_doc, PyExc_ValueError, nullptr);
    // PyModule_AddType names each attribute by what follows the last dot of the type's tp_name.
    if (table_error == nullptr ||
        PyModule_AddObjectRef(module.get(), "TableError", table_error) < 0 ||
        PyModule_AddType(module.get(), &table_type) < 0 ||
        PyModule_AddType(module.get(), &iterator_type) < 0 ||
        PyModule_AddStringConstant(module.get(), "__version__", zerka_version()) < 0 ||
        PyModule_AddIntConstant(module.get(), "TOO_SHORT", ZERKA_TOO_SHORT) < 0 ||
        PyModule_AddIntConstant(module.get(), "NOT_A_TABLE", ZERKA_NOT_A_TABLE) < 0 ||
        PyModule_AddIntConstant(module.get(), "_ITERATOR_BUFFER_PRIMES", ITERATOR_BUFFER_PRIMES) <
            0)
        return nullptr;
    // Hands the only owned reference to the interpreter; the early returns above drop it instead.
    return module.release();
}

}  // namespace

}  // namespace zerka::internal

// The name Python looks for in the extension _zerka.
PyMODINIT_FUNC PyInit__zerka()  // NOLINT(bugprone-reserved-identifier)
{
    return zerka::internal::make_module();
}
