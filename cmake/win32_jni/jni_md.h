/* Machine-dependent JNI definitions for 32-bit Windows, used only by the
   cross build (the host JDK ships the Linux variant of this header). */
#ifndef TARVO_WIN32_JNI_MD_H
#define TARVO_WIN32_JNI_MD_H

/* Empty: the kernel DLLs export exactly the names of their module-definition
   file, in their decorated stdcall form. */
#define JNIEXPORT
#define JNIIMPORT __declspec(dllimport)
#define JNICALL __stdcall

typedef long jint;
typedef long long jlong;
typedef signed char jbyte;

#endif
