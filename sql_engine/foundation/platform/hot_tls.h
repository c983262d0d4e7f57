// LOMASQL_HOT_TLS: for the few thread-local variables that every native
// call reads. In a shared library each access to a thread-local variable
// otherwise goes through a call into the dynamic loader (the general
// model, a few percent of a short call's time); the initial-exec model
// reaches it at a fixed offset from the thread pointer instead. The loader
// places such variables of a library loaded after start (a JVM's
// System.loadLibrary) in the small reserve of static TLS it keeps for that,
// so only small variables of the hot path carry it (the whole library's
// thread-local data would not fit). ELF only; elsewhere the default model.
#pragma once

#if defined(__ELF__) && (defined(__GNUC__) || defined(__clang__))
#define LOMASQL_HOT_TLS __attribute__((tls_model("initial-exec")))
#else
#define LOMASQL_HOT_TLS
#endif
