// Error chains of the JDBC peers: how a peer keeps the errors it must throw
// again and again, and how a chain reaches Java.
#pragma once

#include <jni.h>

namespace lomasql {

class SQLErr;

// Appends a copy of err (that error alone, not its chain) to *chain so that
// the chain holds its first error and the most recent one.
void addToErrorChain(SQLErr** chain, const SQLErr& err);
// A copy of the whole chain (null for null).
SQLErr* copyErrorChain(const SQLErr* chain);
// Links tail behind the last error of *chain (either may be null); both are
// the caller's, now one chain.
void joinErrorChains(SQLErr** chain, SQLErr* tail);
// Throws the chain as an SQLException chain unless a Java exception is
// pending; deletes the chain. 1 when it threw, else 0.
int throwErrorChain(JNIEnv* env, SQLErr* chain);

}  // namespace lomasql
