# A match entry with a bad sequence bank: the data set's "animlist.bin"
# (a member of data/cmn/be/dress0.big) replaced by the first 64 bytes of the
# real one, by a text that is no bank, or left out. The game started straight
# into a match, and matchrun, stop in order: exit code 1 (not a crash), the
# refusal named, no match played.
#   -DGAME=<kivo2005> -DMATCHRUN=<matchrun> -DKVBIG=<kvbig> -DKVFAT=<kvfat>
#   -DINSTALL=<build folder holding data/> -DSCRATCH=<folder>
include(${CMAKE_CURRENT_LIST_DIR}/scratch_game.cmake)

# A copy of the install folder whose match archive carries the bank the
# function's caller left in <prep>/stage/animlist.bin (or none).
function(repack prep)
  execute_process(COMMAND ${KVBIG} create ${prep}/data/cmn/be/dress0.big ${prep}/stage RESULT_VARIABLE rc
                  OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kvbig create: ${out}")
  endif()
  execute_process(COMMAND ${KVFAT} build ${prep}/data/kivo.fat ${prep}/data/cmn/ini.big ${prep}/data/cmn/be/dress0.big
                          ${prep}/data/cmn/be/coll.big RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "kvfat build: ${out}")
  endif()
endfunction()

set(prep ${SCRATCH}/prep)
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${prep})
file(COPY ${INSTALL}/data DESTINATION ${prep})
execute_process(COMMAND ${KVBIG} extract ${prep}/data/cmn/be/dress0.big ${prep}/stage RESULT_VARIABLE rc
                OUTPUT_VARIABLE out ERROR_VARIABLE out)
if(NOT rc EQUAL 0 OR NOT EXISTS ${prep}/stage/animlist.bin)
  message(FATAL_ERROR "kvbig extract: ${out}")
endif()
file(RENAME ${prep}/stage/animlist.bin ${prep}/animlist.bin)

foreach(case truncated text missing)
  file(REMOVE ${prep}/stage/animlist.bin)
  if(case STREQUAL "truncated")
    execute_process(COMMAND head -c 64 ${prep}/animlist.bin OUTPUT_FILE ${prep}/stage/animlist.bin RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "head -c failed")
    endif()
  elseif(case STREQUAL "text")
    string(REPEAT "This is no sequence bank, only text in its place. " 8 text)
    file(WRITE ${prep}/stage/animlist.bin "${text}")
  endif()
  repack(${prep})

  scratch_game(${GAME} ${prep} ${SCRATCH}/game rc all -skip_fe=1 LOOP_VIRTUAL_CLOCK=1 AUTO_EXIT_ENABLED=1
               AUTO_EXIT_BE_PASSES=1 AUTO_EXIT_TIMEOUT_IN_FRAMES=20000)
  if(NOT rc STREQUAL "1")
    message(FATAL_ERROR "${case} bank: the game ended with ${rc}, not 1\n${all}")
  endif()
  if(NOT all MATCHES "BE_enter - seqbank: " OR EXISTS ${SCRATCH}/game/gamestats.csv)
    message(FATAL_ERROR "${case} bank: no refusal at the match entry, or a match was played\n${all}")
  endif()

  execute_process(COMMAND ${MATCHRUN} --data ${prep} --seed 1 --count 1 RESULT_VARIABLE rc OUTPUT_VARIABLE out
                  ERROR_VARIABLE err TIMEOUT 120)
  if(NOT rc STREQUAL "1" OR NOT "${out}${err}" MATCHES "MATCHSESSION_initMatch - seqbank: ")
    message(FATAL_ERROR "${case} bank: matchrun ended with ${rc}\n${out}${err}")
  endif()
endforeach()
file(REMOVE_RECURSE ${SCRATCH})
