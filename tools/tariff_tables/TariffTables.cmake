# tarvo_pack_tables(<target>
#     KERNEL <name>            data subdirectory under TARVO_TARIFF_DATA_DIR (tarvo, tarvo8, tarvokf)
#     CATALOGUE <tsv>          table catalogue: table, rows, cols, keys, results, duplicates
#     DATA_DIR <dir>           the tables kept in the repository (one <table>.csv each)
#     STEM <name>              base name of the generated files (<stem>.h, <stem>.bin, <stem>_data.c)
#     SYMBOL_PREFIX <prefix>   prefix of the table symbols, unique per kernel
#     NAMESPACE <ns>           C++ namespace of the header's row/column constants
#     [GENERATOR <script> [GENERATOR_ARGS <arg>...]])
#
# Packs a kernel's tariff tables into read-only data of <target> (a static
# library) at build time and adds the generated header to its PUBLIC include
# path: include it as "<source dir relative to the project>/<stem>.h".
#
# Where the tables come from:
#   - TARVO_TARIFF_DATA_DIR set: <TARVO_TARIFF_DATA_DIR>/<KERNEL>/, the
#     insurer's real tables, packed as they are;
#   - else, with GENERATOR: the script is run at build time as
#       python3 <script> --catalogue <tsv> --given-dir <DATA_DIR> --out-dir <dir> <GENERATOR_ARGS>
#     and must write every table (the given ones copied, the others as
#     placeholders, and a PLACEHOLDER marker file) into <dir> in the build tree;
#   - else DATA_DIR itself.
# The packer refuses a table whose shape or order differs from the catalogue,
# which fails the build.
set(TARVO_TARIFF_TABLES_DIR ${CMAKE_CURRENT_LIST_DIR} CACHE INTERNAL "")

function(tarvo_pack_tables target)
  cmake_parse_arguments(T "" "KERNEL;CATALOGUE;DATA_DIR;STEM;SYMBOL_PREFIX;NAMESPACE;GENERATOR"
                        "GENERATOR_ARGS" ${ARGN})
  foreach(required KERNEL CATALOGUE DATA_DIR STEM SYMBOL_PREFIX NAMESPACE)
    if(NOT T_${required})
      message(FATAL_ERROR "tarvo_pack_tables(${target}): ${required} is required")
    endif()
  endforeach()
  find_package(Python3 REQUIRED COMPONENTS Interpreter)

  set(packer ${TARVO_TARIFF_TABLES_DIR}/pack_tables.py)
  set(out ${CMAKE_CURRENT_BINARY_DIR})
  set(depends ${packer} ${T_CATALOGUE})

  if(TARVO_TARIFF_DATA_DIR)
    set(data ${TARVO_TARIFF_DATA_DIR}/${T_KERNEL})
    if(NOT IS_DIRECTORY ${data})
      message(FATAL_ERROR "TARVO_TARIFF_DATA_DIR: no directory ${data} for kernel ${T_KERNEL}")
    endif()
    file(GLOB csv_files CONFIGURE_DEPENDS ${data}/*.csv)
    list(APPEND depends ${csv_files})
    message(STATUS "${T_KERNEL}: tariff tables from ${data}")
  else()
    # Given tables and partial ones (in subdirectories) both feed the generator.
    file(GLOB_RECURSE csv_files CONFIGURE_DEPENDS ${T_DATA_DIR}/*.csv)
    if(T_GENERATOR)
      set(data ${out}/${T_STEM}_data)
      set(stamp ${data}/.generated)
      add_custom_command(
        OUTPUT ${stamp}
        COMMAND ${Python3_EXECUTABLE} ${T_GENERATOR} --catalogue ${T_CATALOGUE}
                --given-dir ${T_DATA_DIR} --out-dir ${data} ${T_GENERATOR_ARGS}
        COMMAND ${CMAKE_COMMAND} -E touch ${stamp}
        DEPENDS ${T_GENERATOR} ${T_CATALOGUE} ${csv_files}
        COMMENT "Generating the ${T_KERNEL} placeholder tariff tables"
        VERBATIM)
      list(APPEND depends ${stamp})
      message(STATUS "${T_KERNEL}: PLACEHOLDER tariff tables (set TARVO_TARIFF_DATA_DIR for real ones)")
    else()
      set(data ${T_DATA_DIR})
      list(APPEND depends ${csv_files})
    endif()
  endif()

  set(outputs ${out}/${T_STEM}.h ${out}/${T_STEM}.bin ${out}/${T_STEM}_data.c)
  add_custom_command(
    OUTPUT ${outputs}
    COMMAND ${Python3_EXECUTABLE} ${packer} --catalogue ${T_CATALOGUE} --data-dir ${data}
            --out-dir ${out} --stem ${T_STEM} --symbol-prefix ${T_SYMBOL_PREFIX}
            --namespace ${T_NAMESPACE}
    DEPENDS ${depends}
    COMMENT "Packing the ${T_KERNEL} tariff tables"
    VERBATIM)
  # The object file embeds the blob through .incbin: rebuild it when the blob changes.
  set_source_files_properties(${out}/${T_STEM}_data.c PROPERTIES
    GENERATED TRUE OBJECT_DEPENDS ${out}/${T_STEM}.bin)
  target_sources(${target} PRIVATE ${out}/${T_STEM}_data.c ${out}/${T_STEM}.h)
  target_include_directories(${target} PUBLIC ${PROJECT_BINARY_DIR} ${out})
endfunction()
