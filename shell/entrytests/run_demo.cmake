# The demonstration run of the built game in a scratch copy of its install
# folder: straight into the match (no front end), the first match played to
# its end, the second game's match ended by the auto-exit.
#   -DGAME=<kivo2005> -DINSTALL=<build folder holding data/> -DSCRATCH=<folder>
include(${CMAKE_CURRENT_LIST_DIR}/scratch_game.cmake)
scratch_game(${GAME} ${INSTALL} ${SCRATCH} rc all -skip_fe=1 LOOP_VIRTUAL_CLOCK=1 AUTO_EXIT_ENABLED=1
             AUTO_EXIT_BE_PASSES=2 AUTO_EXIT_TIMEOUT_IN_FRAMES=30 OPTIONS/HALF_LENGTH=1 GENERATE_DUMP=1)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${all}")
endif()
string(FIND "${all}" "\n*****\n* Entering Game: 1\n*****\n" first)
string(FIND "${all}" "\n*****\n* Entering Game: 2\n*****\n" second)
string(FIND "${all}" "Entering Game: 3" third)
if(first EQUAL -1 OR second EQUAL -1 OR NOT third EQUAL -1)
  message(FATAL_ERROR "games played other than two:\n${all}")
endif()
expect_files(${SCRATCH} "${all}" finished.txt STC_BE_ENTER.csv)
file(READ ${SCRATCH}/STC_BE_ENTER.csv dump LIMIT 64)
if(NOT dump MATCHES "^name,address,size,next,type,,sentinel\n")
  message(FATAL_ERROR "STC_BE_ENTER.csv: ${dump}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
