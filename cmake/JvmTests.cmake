# Tests that load this build's libraries into a real JVM.
#
# TARVO_JVM_TESTS: whether they can run here. The JVM is not instrumented: an
# AddressSanitizer build runs inside it once the sanitizer runtime is loaded
# first; a ThreadSanitizer build cannot run inside it at all.
#
# tarvo_jvm_test_environment(test...): fails a test whose JVM reports a
# misuse of JNI under -Xcheck:jni (such as a call made while an exception may
# be pending), which the JVM only warns of; in an AddressSanitizer build,
# also gives the tests the runtime to load first and leaves the JVM's own use
# of SIGSEGV and its leaks out of the reports.
if(TARVO_SANITIZE AND TARVO_SANITIZER STREQUAL "thread")
  set(TARVO_JVM_TESTS OFF)
else()
  set(TARVO_JVM_TESTS ON)
endif()

if(TARVO_SANITIZE)
  execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                  OUTPUT_VARIABLE TARVO_ASAN_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
endif()

function(tarvo_jvm_test_environment)
  set_tests_properties(${ARGN} PROPERTIES FAIL_REGULAR_EXPRESSION "WARNING in native method")
  if(TARVO_SANITIZE)
    set_tests_properties(${ARGN} PROPERTIES ENVIRONMENT
      "LD_PRELOAD=${TARVO_ASAN_RUNTIME};ASAN_OPTIONS=detect_leaks=0:handle_segv=0:allow_user_segv_handler=1")
  endif()
endfunction()
