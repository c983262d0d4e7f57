// Error chains of the JDBC peers.
#include "sql_engine/jdbc/error_chain.h"

#include "sql_engine/foundation/terms/java_exceptions.h"
#include "sql_engine/foundation/terms/sql_err.h"

namespace lomasql {

// Keeps linked SQLErr objects under one head pointer and turns them into a Java exception.
// Throwing uses the chain up, so a peer that must report the same errors again throws a copy and
// keeps its own.
void addToErrorChain(SQLErr** chain, const SQLErr& err) {
  auto* copy = new SQLErr(err);
  if (*chain == nullptr) {
    *chain = copy;
  } else {
    (*chain)->setNext(copy);  // the most recent replaces the one before
  }
}

SQLErr* copyErrorChain(const SQLErr* chain) {
  SQLErr* first = nullptr;
  for (const SQLErr* e = chain; e != nullptr; e = e->next()) joinErrorChains(&first, new SQLErr(*e));
  return first;
}

void joinErrorChains(SQLErr** chain, SQLErr* tail) {
  if (tail == nullptr) return;
  if (*chain == nullptr) {
    *chain = tail;
  } else {
    (*chain)->append(tail);
  }
}

int throwErrorChain(JNIEnv* env, SQLErr* chain) {
  if (chain == nullptr) return 0;
  int thrown = 0;
  // A pending exception takes precedence: the new errors are then deleted unthrown and the answer
  // is 0, so 0 does not mean that no exception is pending.
  if (!env->ExceptionCheck()) {
    jthrowable t = throwableFromErrors(env, chain);
    if (t != nullptr) {
      env->Throw(t);
      env->DeleteLocalRef(t);
      thrown = 1;
    }
  }
  delete chain;
  return thrown;
}

}  // namespace lomasql
