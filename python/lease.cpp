// SPDX-License-Identifier: BSD-2-Clause
// The leases on the tables' handles: counted in flight, every table's under
// one lock, which the questions take with the GIL held (so they never
// contend for it), and held back while the process forks.
#include "lease.hpp"

#include "errors.hpp"

#include <condition_variable>
#include <mutex>
#include <new>

namespace zerka::internal {

namespace {

// The leases in flight and the forks under way, of every table.
struct flights {
    std::mutex lock;
    // A table's last lease given back, or the last fork under way done.
    std::condition_variable landed;
    Py_ssize_t in_flight = 0;
    // The os.fork() calls under way: from their hooks before the fork to
    // theirs after it in the parent.
    unsigned forks = 0;
};

flights every;

// Before os.fork(), with the GIL held: no lease is taken from here on, and
// the fork waits for those in flight, whose threads need the GIL to give
// them back.
PyObject* before_fork(PyObject* /*module*/, PyObject* /*unused*/)
{
    {
        const std::lock_guard<std::mutex> hold(every.lock);
        ++every.forks;
        if (every.in_flight == 0)
            Py_RETURN_NONE;
    }
    Py_BEGIN_ALLOW_THREADS
    std::unique_lock<std::mutex> hold(every.lock);
    every.landed.wait(hold, [] { return every.in_flight == 0; });
    hold.unlock();
    Py_END_ALLOW_THREADS
    Py_RETURN_NONE;
}

PyObject* after_fork_in_parent(PyObject* /*module*/, PyObject* /*unused*/)
{
    const std::lock_guard<std::mutex> hold(every.lock);
    if (--every.forks == 0)
        every.landed.notify_all();
    Py_RETURN_NONE;
}

// The child's one thread: the lock and the condition variable may have been
// held or waited on at the fork by threads that it does not have, so they
// start anew; no lease was in flight.
PyObject* after_fork_in_child(PyObject* /*module*/, PyObject* /*unused*/)
{
    new (&every.lock) std::mutex();
    new (&every.landed) std::condition_variable();
    every.in_flight = 0;
    every.forks = 0;
    Py_RETURN_NONE;
}

PyMethodDef fork_hooks[] = {
    {"before", before_fork, METH_NOARGS, nullptr},
    {"after_in_parent", after_fork_in_parent, METH_NOARGS, nullptr},
    {"after_in_child", after_fork_in_child, METH_NOARGS, nullptr},
};

}  // namespace

lease::lease(table_object* table, const char* function) : table_(table), handle_(nullptr)
{
    std::unique_lock<std::mutex> hold(every.lock);
    while (every.forks > 0) {
        hold.unlock();
        Py_BEGIN_ALLOW_THREADS
        std::unique_lock<std::mutex> wait(every.lock);
        every.landed.wait(wait, [] { return every.forks == 0; });
        wait.unlock();
        Py_END_ALLOW_THREADS
        hold.lock();
    }
    // Read after any wait: another thread may have closed the table.
    handle_ = table->handle;
    if (handle_ == nullptr) {
        hold.unlock();
        closed_error(function);
        return;
    }
    ++table->leases;
    ++every.in_flight;
}

lease::~lease()
{
    if (handle_ == nullptr)
        return;
    const std::lock_guard<std::mutex> hold(every.lock);
    --every.in_flight;
    if (--table_->leases == 0)
        every.landed.notify_all();
}

void wait_for_leases(const table_object* table)
{
    std::unique_lock<std::mutex> hold(every.lock);
    every.landed.wait(hold, [table] { return table->leases == 0; });
}

bool hold_leases_across_fork()
{
    const owned os(PyImport_ImportModule("os"));
    if (!os)
        return false;
    // Only where the system forks.
    if (PyObject_HasAttrString(os.get(), "register_at_fork") == 0)
        return true;
    const owned register_at_fork(PyObject_GetAttrString(os.get(), "register_at_fork"));
    const owned hooks(PyDict_New());
    const owned no_arguments(PyTuple_New(0));
    if (!register_at_fork || !hooks || !no_arguments)
        return false;
    for (PyMethodDef& hook : fork_hooks) {
        const owned function(PyCFunction_New(&hook, nullptr));
        if (!function || PyDict_SetItemString(hooks.get(), hook.ml_name, function.get()) != 0)
            return false;
    }
    const owned done(PyObject_Call(register_at_fork.get(), no_arguments.get(), hooks.get()));
    return static_cast<bool>(done);
}

}  // namespace zerka::internal
