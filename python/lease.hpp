// SPDX-License-Identifier: BSD-2-Clause
// The leases on a table's handle that the questions asked without the GIL
// hold, so that no handle is freed under a question, and none is in flight
// when the process forks.
#ifndef ZERKA_PYTHON_LEASE_HPP
#define ZERKA_PYTHON_LEASE_HPP

#include "table.hpp"

namespace zerka::internal {

// A lease on a table's handle, for a question asked without the GIL. Taken
// and given back with the GIL held, it holds the handle, or sets ValueError
// for a closed table (it is then false); it is counted in flight until it
// is given back, and close() waits for the count to reach 0, so that no
// handle is freed under a running question. Held only around the region
// without the GIL (without_gil). While os.fork() is under way none is
// taken: the lease waits for the fork, with the GIL released.
class lease {
  public:
    lease(table_object* table, const char* function);
    ~lease();
    lease(const lease&) = delete;
    lease& operator=(const lease&) = delete;

    explicit operator bool() const { return handle_ != nullptr; }
    const zerka_table* handle() const { return handle_; }

  private:
    table_object* table_;
    const zerka_table* handle_;
};

// Waits, without the GIL, until every lease on `table` is given back: for a
// close, once the table's handle is cleared.
void wait_for_leases(const table_object* table);

// Has os.fork() wait, with the GIL released, until every lease on every
// table is given back, and take none while it is under way, so that a child
// starts with no question in flight and no lock of a handle held by a thread
// it does not have; the child's leases start anew. False with the
// interpreter's error set.
bool hold_leases_across_fork();

// Runs work(handle) without the GIL under a lease of the table's handle,
// called and returning with the GIL held; false, with ValueError set and
// nothing run, for a closed table. Nothing of Python's is made while the
// lease is held: the collector may run a finalizer on any allocation, and
// one that closes the same table would wait for this lease for ever. A
// null table is the module's own questions, which need none: work(nullptr)
// then runs without the GIL and without a lease.
template <typename Work> bool without_gil(table_object* table, const char* function, Work&& work)
{
    if (table == nullptr) {
        Py_BEGIN_ALLOW_THREADS
        work(static_cast<const zerka_table*>(nullptr));
        Py_END_ALLOW_THREADS
        return true;
    }
    const lease held(table, function);
    if (!held)
        return false;
    Py_BEGIN_ALLOW_THREADS
    work(held.handle());
    Py_END_ALLOW_THREADS
    return true;
}

}  // namespace zerka::internal

#endif
