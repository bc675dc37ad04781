# A whole CPU-against-CPU match of the built game on the virtual clock, as CI
# plays one: no front end, the data set's period lengths, one match pass.
# The match ends by play (the frame limit is only a safety net), the run
# then ends in order with code 0, and "gamestats.csv" holds both teams.
#   -DGAME=<kivo2005> -DINSTALL=<build folder holding data/> -DSCRATCH=<folder>
include(${CMAKE_CURRENT_LIST_DIR}/scratch_game.cmake)
# The whole match draws every frame into the headless device (posed and
# skinned figures, nets, crowd): under the sanitizers on a loaded machine it
# takes minutes.
set(SCRATCH_GAME_TIMEOUT 540)
scratch_game(${GAME} ${INSTALL} ${SCRATCH} rc all -skip_fe=1 LOOP_VIRTUAL_CLOCK=1 AUTO_EXIT_ENABLED=1
             AUTO_EXIT_BE_PASSES=1 AUTO_EXIT_TIMEOUT_IN_FRAMES=200000)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${all}")
endif()
string(FIND "${all}" "Entering Game: 2" second)
if(NOT second EQUAL -1)
  message(FATAL_ERROR "more than one game:\n${all}")
endif()
expect_files(${SCRATCH} "${all}" finished.txt gamestats.csv)
# The ball tables come with the data folder (through the archive index).
if(all MATCHES "balltabr?\\.bin NOT LOADED")
  message(FATAL_ERROR "the ball tables were not loaded:\n${all}")
endif()
# Both teams' rows under the team header: name, database id, then the counts.
file(READ ${SCRATCH}/gamestats.csv stats)
if(NOT stats MATCHES "\nTeam Stats\n\nName,DB ID,Goals,[^\n]*\n[^,\n]+,[0-9]+,[0-9]+,[^\n]*\n[^,\n]+,[0-9]+,[0-9]+,")
  message(FATAL_ERROR "gamestats.csv without both teams:\n${stats}")
endif()
# A match played to its end: at least a full game time (the whistle may
# wait into stoppage time, a cup tie may go on), not the frame limit's cut.
string(REGEX MATCH "\nGame Time,([0-9]+)\n" game_time "${stats}")
if(game_time STREQUAL "" OR CMAKE_MATCH_1 LESS 5400)
  message(FATAL_ERROR "gamestats.csv: the match did not run to its end:\n${stats}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
