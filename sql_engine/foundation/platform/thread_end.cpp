/*
 * Ties a callback to a POSIX thread key: the constructor creates the key, and keep() stores the
 * calling thread's value under it for the system to pass on.
 */
#include "sql_engine/foundation/platform/thread_end.h"

#include <pthread.h>

#include <type_traits>

namespace lomasql {

static_assert(std::is_integral_v<pthread_key_t> && sizeof(pthread_key_t) <= sizeof(uint64_t),
              "a thread key is kept as a number");

ThreadEnd::ThreadEnd(EndFn end) noexcept {
  pthread_key_t key{};
  if (pthread_key_create(&key, end) == 0) {
    key_ = static_cast<uint64_t>(key);
    // Kept apart from key_ because 0 can be a valid key number.
    made_ = true;
  }
}

void ThreadEnd::keep(void* value) noexcept {
  if (made_) pthread_setspecific(static_cast<pthread_key_t>(key_), value);
}

}  // namespace lomasql
