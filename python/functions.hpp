// SPDX-License-Identifier: BSD-2-Clause
// The module's own functions: open and sieve, which make a zerka.Table.
#ifndef ZERKA_PYTHON_FUNCTIONS_HPP
#define ZERKA_PYTHON_FUNCTIONS_HPP

#include "python.hpp"

namespace zerka::internal {

// The functions of the module, as its definition takes them.
extern PyMethodDef module_functions[];

}  // namespace zerka::internal

#endif
