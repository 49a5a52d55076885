// SPDX-License-Identifier: BSD-2-Clause
// numpy's masked arrays: a question over them answers the numbers that are
// not masked and gives a masked array of the result's shape whose mask is
// that of the inputs broadcast, as numpy's own functions do; a masked
// number where one integer is taken is refused.
#ifndef ZERKA_PYTHON_MASKS_HPP
#define ZERKA_PYTHON_MASKS_HPP

#include "python.hpp"

#include <cstdint>

namespace zerka::internal {

// Whether `value` is a numpy.ma.MaskedArray (or of a subclass of it).
bool is_masked_array(PyObject* value);

// Whether a masked array holds a masked element; -1 with the interpreter's
// error set.
int holds_a_masked_element(PyObject* value);

// The masks of a question's inputs, and its masked inputs filled with
// numbers that every table answers, which stand in for the masked ones.
template <int Inputs> struct masked_inputs {
    owned filled[Inputs];
    owned masks[Inputs];
    bool any = false;
};

// Fills the masked ones of `values` (input i with fills[i]) into `filled`,
// their masks into `masks`, and points values[i] at the filled ones; false
// with the interpreter's error set.
bool unmask(PyObject** values, int count, const std::uint64_t* fills, owned* filled, owned* masks);

template <int Inputs>
bool unmask(PyObject** values, const std::uint64_t* fills, masked_inputs<Inputs>* inputs)
{
    for (int i = 0; i < Inputs; ++i)
        inputs->any = inputs->any || is_masked_array(values[i]);
    return !inputs->any || unmask(values, Inputs, fills, inputs->filled, inputs->masks);
}

// A question's result (an array, or a numpy scalar for 0-d) as a masked
// array with the inputs' masks ORed and broadcast to its shape, or for 0-d
// numpy.ma.masked where masked and the scalar itself where not. Takes the
// result's reference; null with the interpreter's error set.
PyObject* mask_result(PyObject* result, const owned* masks, int count);

}  // namespace zerka::internal

#endif
