# The engine's native tests built for 32-bit Windows, the platform the
# libraries ship for, and run under 32-bit wine (preset windows-tests): the
# store, SQL, transaction, power-cut and write-failure suites, which need no
# JVM, on the Win32 side of the platform layer, where pointers and long are
# 32 bits and doubles in structures 4-byte aligned. GoogleTest is built from
# its sources with the cross compiler. The same file builds them for 64-bit
# Windows with the toolchain cmake/mingw-x86_64.cmake.
enable_testing()
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)
# Each wine start costs about a second: a test program is one test, run
# whole, instead of one test per case listed at build time.
# A program's cases listed in LOMASQL_WINDOWS_SKIP_<program> (below, each
# with why) are left out of its run. A program given
# LOMASQL_WINDOWS_SHARDS_<program> runs as that many tests side by side,
# each a share of its cases (GoogleTest's sharding), where one run of it
# would be the longest wait of the whole suite.
function(gtest_discover_tests target)
  set(arguments "")
  if(DEFINED LOMASQL_WINDOWS_SKIP_${target})
    list(JOIN LOMASQL_WINDOWS_SKIP_${target} ":" skipped)
    set(arguments --gtest_filter=-${skipped})
  endif()
  if(NOT DEFINED LOMASQL_WINDOWS_SHARDS_${target})
    add_test(NAME ${target} COMMAND ${target} ${arguments})
    return()
  endif()
  set(shards ${LOMASQL_WINDOWS_SHARDS_${target}})
  math(EXPR last "${shards} - 1")
  foreach(shard RANGE ${last})
    add_test(NAME ${target}_${shard} COMMAND ${target} ${arguments})
    set_tests_properties(${target}_${shard} PROPERTIES
      ENVIRONMENT "GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${shard}")
  endforeach()
endfunction()

# The JDBC layer's cases include power-cut campaigns that take most of a
# minute each under wine: run whole, the program took some four minutes.
set(LOMASQL_WINDOWS_SHARDS_lomasql_jdbc_tests 4)

# Cases that rest on POSIX-only behaviour, or that Windows does otherwise:
set(LOMASQL_WINDOWS_SKIP_lomasql_heap_tests
  # GoogleTest's regular expressions on Windows have no [] and {}.
  HeapFailuresDeathTest.*)
set(LOMASQL_WINDOWS_SKIP_sql_numbers_test
  # Compares with the C library's strtod, which on Windows (msvcrt) reads
  # some texts otherwise than glibc's.
  CNumberText.ReadsAsStrtodOfTheCLocale)
set(LOMASQL_WINDOWS_SKIP_store_tests
  # POSIX mode bits (0600); Windows files have no such bits.
  File.CreatesWithOwnerOnlyPermissionAndRefusesExisting
  # Under wine run as root the read-only attribute does not keep writers out.
  File.AccessModeThreeFallsBackToReadOnly)
set(LOMASQL_WINDOWS_SKIP_sql_txn_tests
  # POSIX mode bits (0600); Windows files have no such bits.
  RecoveryFile.TheFileIsPrivateToItsOwner)
set(LOMASQL_WINDOWS_SKIP_sql_store_tests
  # The test's own std::filesystem::copy_file with overwrite_existing fails
  # in this compiler's libstdc++ for Windows.
  DbfRebuild.VerifyFindsAnIndexMissingEntries)

set(LOMASQL_WINDOWS_SKIP_lomasql_definition_power_cut_tests
  # Kills a child made by fork(); the power cuts of the same statements run.
  *.EveryKillLeavesEachTableBeforeOrAfter/*)
# The comma locale is compiled by glibc's localedef, which has no Windows form.
function(lomasql_comma_locale_generation)
endfunction()
function(lomasql_comma_locale_tests)
  set_tests_properties(${ARGN} PROPERTIES DISABLED TRUE)
endfunction()
# The C library declares localtime_r only on request.
add_compile_definitions(_POSIX_THREAD_SAFE_FUNCTIONS)
# Test programs need no runtime DLL beside them.
add_link_options(-static)

foreach(dir
    sql_engine/foundation/platform
    sql_engine/foundation/heap
    sql_engine/foundation/text
    sql_engine/foundation/terms
    sql_engine/foundation/numbers
    sql_engine/foundation/values
    sql_engine/foundation/store
    sql_engine/sql/parser
    sql_engine/sql/expr
    sql_engine/sql/store
    sql_engine/sql/exec
    sql_engine/sql/txn
    sql_engine/jdbc)
  add_subdirectory(${CMAKE_SOURCE_DIR}/tests/${dir} ${CMAKE_BINARY_DIR}/tests/${dir})
endforeach()

# Test files that rest on POSIX-only behaviour stay out of the Windows run
# (the same files run on Linux); each with why.
function(lomasql_windows_exclude target source reason)
  get_target_property(sources ${target} SOURCES)
  list(REMOVE_ITEM sources ${source})
  set_property(TARGET ${target} PROPERTY SOURCES ${sources})
endfunction()
lomasql_windows_exclude(store_tests sync_helpers_test.cpp
  "a child made by fork() must start over with helpers of its own: Windows has no fork")
lomasql_windows_exclude(sql_txn_tests directory_lock_test.cpp
  "holds the lock in a child made by fork() and kills it with SIGKILL")

# lomasql.dll as the host loads it: on 32-bit Windows with the exports of the
# module-definition file made from the JNI contract list, as the released
# DLL has them (decorated stdcall names); on 64-bit Windows, where names
# carry no decoration, every JNI entry exported as it is. And a program that
# loads it with LoadLibrary and calls its natives by name.
get_property(lomasql_layers GLOBAL PROPERTY LOMASQL_LAYER_LIBS)
set(whole_archives "")
foreach(layer ${lomasql_layers})
  list(APPEND whole_archives "$<TARGET_FILE:${layer}>")
endforeach()
add_library(lomasql_dll SHARED ${CMAKE_SOURCE_DIR}/sql_engine/library_init.cpp)
add_dependencies(lomasql_dll ${lomasql_layers})
target_include_directories(lomasql_dll PRIVATE ${CMAKE_SOURCE_DIR} ${TARVO_JNI_INCLUDES})
target_link_options(lomasql_dll PRIVATE "LINKER:--whole-archive" ${whole_archives} "LINKER:--no-whole-archive"
                    "LINKER:--no-undefined")
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  target_sources(lomasql_dll PRIVATE ${LOMASQL_JNI_DEF})
  add_dependencies(lomasql_dll lomasql_jni_contract_files)
else()
  target_link_options(lomasql_dll PRIVATE "LINKER:--export-all-symbols")
endif()
set_property(TARGET lomasql_dll APPEND PROPERTY LINK_DEPENDS ${whole_archives})
set_target_properties(lomasql_dll PROPERTIES PREFIX "" OUTPUT_NAME lomasql
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/sql_engine/windows)
add_executable(lomasql_dll_load_tests ${CMAKE_SOURCE_DIR}/tests/sql_engine/windows/dll_load_test.cpp)
target_include_directories(lomasql_dll_load_tests PRIVATE ${CMAKE_SOURCE_DIR} ${TARVO_JNI_INCLUDES})
target_link_libraries(lomasql_dll_load_tests PRIVATE GTest::gtest_main)
set_target_properties(lomasql_dll_load_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/sql_engine/windows)
add_dependencies(lomasql_dll_load_tests lomasql_dll)
add_test(NAME lomasql_dll_load_tests COMMAND lomasql_dll_load_tests
         WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/tests/sql_engine/windows)

# The kernels' entry recorder for 32-bit Windows: tools/compare_kernel_dlls.sh
# runs it on the released kernel DLLs under wine and compares its record
# with the one the Linux build of the same program makes of the Linux
# libraries.
add_executable(entry_recorder ${CMAKE_SOURCE_DIR}/tests/kernel_runtime/entry_recorder.cpp)
target_include_directories(entry_recorder PRIVATE ${CMAKE_SOURCE_DIR})
set_target_properties(entry_recorder PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests/kernel_runtime)
