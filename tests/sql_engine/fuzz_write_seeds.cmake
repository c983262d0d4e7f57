# A replay program's --write-seeds as the fuzzing campaign runs it:
#   cmake -DPROGRAM=<replay program> -DSCRATCH=<folder of its own> -P fuzz_write_seeds.cmake
# Into a folder that does not exist yet (two levels deep) it writes its seeds
# and succeeds, and the program replays a seed it wrote; under a path whose
# parent is a file it fails with a message and writes nothing; an input file
# that does not exist fails the replay, never runs as an empty input.
if(NOT PROGRAM OR NOT SCRATCH)
  message(FATAL_ERROR "usage: cmake -DPROGRAM=... -DSCRATCH=... -P fuzz_write_seeds.cmake")
endif()
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})

set(corpus ${SCRATCH}/new/corpus)
execute_process(COMMAND ${PROGRAM} --write-seeds ${corpus} RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "--write-seeds into a missing folder failed (${status}): ${errors}")
endif()
file(GLOB seeds ${corpus}/seed*)
if(NOT EXISTS ${corpus}/seed0)
  message(FATAL_ERROR "--write-seeds succeeded but wrote no seed into ${corpus}")
endif()
foreach(seed ${seeds})
  file(SIZE ${seed} size)
  if(size EQUAL 0)
    message(FATAL_ERROR "--write-seeds wrote the empty seed ${seed}")
  endif()
endforeach()

execute_process(COMMAND ${PROGRAM} ${corpus}/seed0 RESULT_VARIABLE status ERROR_VARIABLE errors)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "replaying the written seed ${corpus}/seed0 failed (${status}): ${errors}")
endif()
execute_process(COMMAND ${PROGRAM} ${corpus}/no-such-input RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0 OR NOT errors MATCHES "cannot read the input .*no-such-input")
  message(FATAL_ERROR "a missing input file was replayed as an empty one (${status}): ${errors}")
endif()

file(WRITE ${SCRATCH}/plain "not a folder")
execute_process(COMMAND ${PROGRAM} --write-seeds ${SCRATCH}/plain/corpus RESULT_VARIABLE status ERROR_VARIABLE errors)
if(status EQUAL 0)
  message(FATAL_ERROR "--write-seeds under a file reported success")
endif()
if(NOT errors MATCHES "--write-seeds: cannot make the folder .*plain/corpus")
  message(FATAL_ERROR "--write-seeds under a file failed without naming the folder: ${errors}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
