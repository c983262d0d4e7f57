// ClsInitializer: the two forms of load-time work of a class.
//  - Hook form: registers a function that re-points the class's static heap
//    pointers after every compaction. The object must have static storage.
//  - Initialiser form: runs a class initialiser at once; a result of 0 is
//    fatal ("ClsInitializer::ct, <name> : initialize failed").
// Prefer constructing them inside a layer's initialisation function (called
// in order from the library's load) over namespace-scope statics.
#pragma once

#include "sql_engine/foundation/heap/heap.h"

namespace lomasql {

class ClsInitializer {
 public:
  explicit ClsInitializer(void (*hook)());
  ClsInitializer(const char* className, int (*initializer)());
  ClsInitializer(const ClsInitializer&) = delete;
  ClsInitializer& operator=(const ClsInitializer&) = delete;

  // Writes the initialiser failure message and ends the process.
  [[noreturn]] static void reportFailure(const char* text, const char* className);

 private:
  RelocationHook hook_;  // linked into the heap's hook list (hook form only)
};

}  // namespace lomasql
