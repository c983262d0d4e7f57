// FastMutexSem: a re-entrant lock whose OS part lives in system memory.
#include "sql_engine/foundation/heap/fast_mutex_sem.h"

namespace lomasql {

FastMutexSem::FastMutexSem() : lock_(new std::recursive_mutex) {}

FastMutexSem::~FastMutexSem() {
  delete lock_;
  lock_ = nullptr;
}

}  // namespace lomasql
