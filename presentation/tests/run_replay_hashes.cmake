# The replay after a goal in the built game changes nothing of the match:
# a CPU-against-CPU game on the virtual clock, headless, gives the same
# state hash at every period's end with the replay and without it
# ("REPLAY_AFTER_GOAL=0"). Seeds are tried in turn until one of them
# scores (a replay was played), so the check never passes on a goalless
# game.
#   -DGAME=<kivo2005> -DINSTALL=<build folder holding data/> -DSCRATCH=<folder>
include(${CMAKE_CURRENT_LIST_DIR}/../../shell/entrytests/scratch_game.cmake)

function(period_hashes seed replay out_hashes out_replays)
  scratch_game(${GAME} ${INSTALL} ${SCRATCH} rc all -skip_fe=1 LOOP_VIRTUAL_CLOCK=1 DIAG_TRACE=1
               HALF_SECONDS=60 SIMRAND_SEED=${seed} AUTO_EXIT_ENABLED=1 AUTO_EXIT_BE_PASSES=1
               AUTO_EXIT_TIMEOUT_IN_FRAMES=100000 REPLAY_AFTER_GOAL=${replay})
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "seed ${seed}, replay ${replay}: exit code ${rc}\n${all}")
  endif()
  file(STRINGS ${SCRATCH}/diag_trace.txt ends REGEX "BE_END ")
  set(hashes "")
  foreach(line ${ends})
    string(REGEX MATCH "aiticks=[0-9]+ .*hash=[0-9a-f]+" h "${line}")
    string(REGEX REPLACE " presents=.*hash=" " hash=" h "${h}")
    list(APPEND hashes "${h}")
  endforeach()
  file(STRINGS ${SCRATCH}/diag_trace.txt starts REGEX "REPLAY_START ")
  file(STRINGS ${SCRATCH}/diag_trace.txt finishes REGEX "REPLAY_END ")
  list(LENGTH starts n)
  list(LENGTH finishes m)
  if(NOT n EQUAL m)
    message(FATAL_ERROR "seed ${seed}: ${n} replays started, ${m} ended")
  endif()
  set(${out_hashes} "${hashes}" PARENT_SCOPE)
  set(${out_replays} ${n} PARENT_SCOPE)
endfunction()

set(played 0)
foreach(seed 57 14 31 18)
  period_hashes(${seed} 1 with replays)
  period_hashes(${seed} 0 without none)
  if(NOT none EQUAL 0)
    message(FATAL_ERROR "seed ${seed}: a replay with REPLAY_AFTER_GOAL=0")
  endif()
  if(with STREQUAL "" OR NOT with STREQUAL without)
    message(FATAL_ERROR "seed ${seed}: the period hashes differ with the replay\n${with}\nwithout it\n${without}")
  endif()
  if(replays GREATER 0)
    set(played ${replays})
    message(STATUS "seed ${seed}: ${replays} replays, period hashes as without them: ${with}")
    break()
  endif()
endforeach()
if(played EQUAL 0)
  message(FATAL_ERROR "no seed scored: no replay was played")
endif()
file(REMOVE_RECURSE ${SCRATCH})
