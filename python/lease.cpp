// SPDX-License-Identifier: BSD-2-Clause
// The leases on a table's handle, counted in flight under the table's lock.
#include "lease.hpp"

#include "errors.hpp"

namespace zerka::internal {

lease::lease(table_object* table, const char* function) : table_(table), handle_(table->handle)
{
    if (handle_ == nullptr) {
        closed_error(function);
        return;
    }
    const std::lock_guard<std::mutex> hold(table_->leases.lock);
    ++table_->leases.count;
}

lease::~lease()
{
    if (handle_ == nullptr)
        return;
    const std::lock_guard<std::mutex> hold(table_->leases.lock);
    if (--table_->leases.count == 0)
        table_->leases.landed.notify_all();
}

}  // namespace zerka::internal
