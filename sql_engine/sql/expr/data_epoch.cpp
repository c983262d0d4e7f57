// The process-wide count of data_epoch.h.
#include "sql_engine/sql/expr/data_epoch.h"

#include <atomic>

namespace lomasql::data_epoch {

namespace {
std::atomic<uint64_t> count{1};
}  // namespace

uint64_t current() { return count.load(std::memory_order_acquire); }
void advance() { count.fetch_add(1, std::memory_order_acq_rel); }

}  // namespace lomasql::data_epoch
