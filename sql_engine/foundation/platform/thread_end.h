// What a thread keeps of its own until it ends, and what is done with it
// then.
//
// A thread_local object with a destructor is not safe in every build: where
// thread-local variables are emulated (the Windows build), the storage of a
// thread's variables may be freed before the destructors of its
// thread_local objects run, which then read and free what the freed memory
// holds by then. A ThreadEnd keeps its value in the thread's system-kept
// data instead (a thread key), and the thread's end hands the value itself
// to the callback, whatever became of the thread's variables.
#pragma once

#include <cstdint>

#include "sql_engine/foundation/platform/hot_tls.h"

namespace lomasql {

class ThreadEnd {
 public:
  using EndFn = void (*)(void* value);

  // Where the system has no key left, values are kept nowhere and live on
  // to the process's end.
  explicit ThreadEnd(EndFn end) noexcept;
  ThreadEnd(const ThreadEnd&) = delete;
  ThreadEnd& operator=(const ThreadEnd&) = delete;
  // The key stays to the process's end: threads may end after static
  // destruction.
  ~ThreadEnd() = default;

  // The calling thread's value (not null): when the thread ends, end(value)
  // runs with the last value kept.
  void keep(void* value) noexcept;

 private:
  uint64_t key_ = 0;
  bool made_ = false;
};

// One T for each thread that asks for it: made at the thread's first get()
// and destroyed when the thread ends. The type names the variable, so each
// use has a type of its own. A get() during the thread's end, after its T
// went, makes a new one, which ends too.
template <class T>
class PerThread {
 public:
  static T& get() {
    T* mine = mine_;
    if (mine == nullptr) [[unlikely]] mine = make();
    return *mine;
  }

 private:
  static T* make() {
    T* fresh = new T();
    mine_ = fresh;
    ending().keep(fresh);
    return fresh;
  }
  static void end(void* value) {
    mine_ = nullptr;
    delete static_cast<T*>(value);
  }
  static ThreadEnd& ending() {
    static ThreadEnd e(&end);
    return e;
  }
  LOMASQL_HOT_TLS static inline thread_local T* mine_ = nullptr;
};

}  // namespace lomasql
