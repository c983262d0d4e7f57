# tarvo_add_kernel(<library> JAVA_CLASS <class> SOURCES ... [LIBRARIES ...])
# Builds one kernel library that exports exactly tarvo, tarvo_msg, tarvo_str,
# tarvo_qif and the JNI method of its Java class, each kernel with its own
# private copy of the runtime, plus a stand-alone harness program
# <library>_harness that runs the model on kin.txt / kin2.txt.
function(tarvo_add_kernel library)
  cmake_parse_arguments(K "" "JAVA_CLASS" "SOURCES;LIBRARIES" ${ARGN})
  add_library(${library} SHARED ${K_SOURCES})
  target_link_libraries(${library} PRIVATE kernel_runtime ${K_LIBRARIES})
  set_target_properties(${library} PROPERTIES PREFIX "lib")
  if(WIN32)
    set_target_properties(${library} PROPERTIES PREFIX "")
    set(def ${CMAKE_CURRENT_BINARY_DIR}/${library}.def)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/kernel_exports.def.in ${def} @ONLY)
    target_sources(${library} PRIVATE ${def})
    target_link_options(${library} PRIVATE -static -static-libgcc -static-libstdc++)
  else()
    set(map ${CMAKE_CURRENT_BINARY_DIR}/${library}.map)
    configure_file(${PROJECT_SOURCE_DIR}/cmake/kernel_exports.map.in ${map} @ONLY)
    # -z nodelete: a kernel stays loaded once loaded, as the table indexes it
    # builds live for the process (a dlclose would strand them).
    target_link_options(${library} PRIVATE
      "LINKER:--version-script=${map}" "LINKER:-Bsymbolic" "LINKER:--no-undefined" "LINKER:-z,nodelete")
    set_property(TARGET ${library} APPEND PROPERTY LINK_DEPENDS ${map})
  endif()
endfunction()
