// SystemPtr: how a heap object owns one object kept in system memory (a
// store file, a standard container, anything that is not trivially
// relocatable). The heap moves small objects with a plain memory copy, which
// breaks objects that point into themselves (short-string storage, node
// sentinels); such objects therefore live outside the heap, and the heap
// object holds only this pointer-sized handle, which a memory copy keeps
// valid.
//
// Contracts:
//  - One owner: not copyable; moving hands ownership over and leaves the
//    source empty. The object is deleted when the handle is reset, replaced
//    or destroyed, so every path that destroys the holder releases it.
//  - A holder's relocate() leaves the handle alone: it never points into the
//    heap. The owned object must not keep pointers to heap blocks either.
#pragma once

#include <utility>

namespace lomasql {

template <class T>
class SystemPtr {
 public:
  SystemPtr() = default;
  explicit SystemPtr(T* object) : object_(object) {}
  ~SystemPtr() { delete object_; }
  SystemPtr(const SystemPtr&) = delete;
  SystemPtr& operator=(const SystemPtr&) = delete;
  SystemPtr(SystemPtr&& other) noexcept : object_(other.release()) {}
  SystemPtr& operator=(SystemPtr&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }

  // Makes a new owned object; the old one is deleted first.
  template <class... Args>
  T& emplace(Args&&... args) {
    reset();
    object_ = new T(std::forward<Args>(args)...);
    return *object_;
  }
  // Deletes the owned object and takes the given one (null: none).
  void reset(T* object = nullptr) {
    T* old = object_;
    object_ = object;
    delete old;
  }
  // Gives up ownership without deleting.
  T* release() {
    T* object = object_;
    object_ = nullptr;
    return object;
  }

  T* get() const { return object_; }
  T& operator*() const { return *object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;  // owned, in system memory
};

}  // namespace lomasql
