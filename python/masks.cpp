// SPDX-License-Identifier: BSD-2-Clause
// numpy's masked arrays, through numpy.ma's own functions: no value is one
// before numpy.ma is imported, and the type is looked up once it is.
#include "masks.hpp"

namespace zerka::internal {

namespace {

// numpy.ma, a new reference, or null (no error set) before it is imported.
PyObject* numpy_ma()
{
    static PyObject* const name = PyUnicode_InternFromString("numpy.ma");
    PyObject* ma = name != nullptr ? PyImport_GetModule(name) : nullptr;
    if (ma == nullptr)
        PyErr_Clear();
    return ma;
}

// numpy.ma.MaskedArray, borrowed, or null before numpy.ma is imported.
PyObject* masked_array_type()
{
    static PyObject* type = nullptr;
    if (type == nullptr) {
        const owned ma(numpy_ma());
        if (ma) {
            type = PyObject_GetAttrString(ma.get(), "MaskedArray");
            if (type == nullptr || PyType_Check(type) == 0) {
                Py_CLEAR(type);
                PyErr_Clear();
            }
        }
    }
    return type;
}

// numpy.ma.<function>(arguments...), a new reference or null.
template <typename... Arguments>
PyObject* call_numpy_ma(const char* function, Arguments... arguments)
{
    const owned ma(numpy_ma());
    if (!ma) {
        PyErr_SetString(PyExc_SystemError, "numpy.ma is not imported");
        return nullptr;
    }
    const owned callable(PyObject_GetAttrString(ma.get(), function));
    if (!callable)
        return nullptr;
    return PyObject_CallFunctionObjArgs(callable.get(), arguments..., nullptr);
}

}  // namespace

bool is_masked_array(PyObject* value)
{
    // Plain arrays, and anything but arrays, at the cost of a test or two.
    if (!PyArray_Check(value) || PyArray_CheckExact(value))
        return false;
    PyObject* type = masked_array_type();
    return type != nullptr && PyObject_TypeCheck(value, reinterpret_cast<PyTypeObject*>(type));
}

int holds_a_masked_element(PyObject* value)
{
    const owned masked(call_numpy_ma("is_masked", value));
    return masked ? PyObject_IsTrue(masked.get()) : -1;
}

bool unmask(PyObject** values, int count, const std::uint64_t* fills, owned* filled, owned* masks)
{
    for (int i = 0; i < count; ++i) {
        if (!is_masked_array(values[i]))
            continue;
        masks[i].reset(call_numpy_ma("getmaskarray", values[i]));
        const owned fill(PyLong_FromUnsignedLongLong(fills[i]));
        if (!masks[i] || !fill)
            return false;
        filled[i].reset(PyObject_CallMethod(values[i], "filled", "O", fill.get()));
        if (!filled[i])
            return false;
        values[i] = filled[i].get();
    }
    return true;
}

PyObject* mask_result(PyObject* result, const owned* masks, int count)
{
    owned answer(result);
    owned mask;
    for (int i = 0; i < count; ++i) {
        if (!masks[i])
            continue;
        if (!mask) {
            Py_INCREF(masks[i].get());
            mask.reset(masks[i].get());
        } else {
            mask.reset(PyNumber_Or(mask.get(), masks[i].get()));
            if (!mask)
                return nullptr;
        }
    }
    const bool scalar = !PyArray_Check(answer.get());
    const owned shape(scalar ? PyTuple_New(0) : PyObject_GetAttrString(answer.get(), "shape"));
    const owned numpy(PyImport_ImportModule("numpy"));
    if (!shape || !numpy)
        return nullptr;
    const owned broadcast_to(PyObject_GetAttrString(numpy.get(), "broadcast_to"));
    const owned broadcast(broadcast_to ? PyObject_CallFunctionObjArgs(
                                             broadcast_to.get(), mask.get(), shape.get(), nullptr)
                                       : nullptr);
    // broadcast_to gives a read-only view; the result's mask is its own, to
    // be written as numpy's own results' masks are.
    const owned full_mask(broadcast ? PyArray_NewCopy(as_array(broadcast.get()), NPY_KEEPORDER)
                                    : nullptr);
    if (!full_mask)
        return nullptr;
    owned masked(call_numpy_ma("masked_array", answer.get(), full_mask.get()));
    if (!masked || !scalar)
        return masked.release();
    // A 0-d result: numpy.ma.masked, or the scalar, as indexing gives them.
    const owned empty(PyTuple_New(0));
    return empty ? PyObject_GetItem(masked.get(), empty.get()) : nullptr;
}

}  // namespace zerka::internal
