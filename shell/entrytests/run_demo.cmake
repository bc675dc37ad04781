# The demonstration run of the built game in a scratch copy of its install
# folder: straight into the match (no front end), the first match played to
# its end, the second game's match ended by the auto-exit.
#   -DGAME=<kivo2005> -DINSTALL=<build folder holding data/> -DSCRATCH=<folder>
file(REMOVE_RECURSE ${SCRATCH})
file(MAKE_DIRECTORY ${SCRATCH})
file(COPY ${INSTALL}/data DESTINATION ${SCRATCH})
file(COPY ${GAME} DESTINATION ${SCRATCH})
get_filename_component(name ${GAME} NAME)
# Its own runtime, data and configuration folders: the single-instance lock
# of another game running meanwhile is not its concern, and nothing is
# written into the user's folders.
file(MAKE_DIRECTORY ${SCRATCH}/run ${SCRATCH}/share ${SCRATCH}/config)
file(CHMOD ${SCRATCH}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
execute_process(
  COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy XDG_RUNTIME_DIR=${SCRATCH}/run
          XDG_DATA_HOME=${SCRATCH}/share XDG_CONFIG_HOME=${SCRATCH}/config ${SCRATCH}/${name} -skip_fe=1 LOOP_VIRTUAL_CLOCK=1 AUTO_EXIT_ENABLED=1
          AUTO_EXIT_BE_PASSES=2 AUTO_EXIT_TIMEOUT_IN_FRAMES=30 OPTIONS/HALF_LENGTH=1 GENERATE_DUMP=1
  WORKING_DIRECTORY ${SCRATCH}
  RESULT_VARIABLE rc
  OUTPUT_VARIABLE out
  ERROR_VARIABLE err
  TIMEOUT 120)
set(all "${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "exit code ${rc}\n${all}")
endif()
string(FIND "${out}" "\n*****\n* Entering Game: 1\n*****\n" first)
string(FIND "${out}" "\n*****\n* Entering Game: 2\n*****\n" second)
string(FIND "${out}" "Entering Game: 3" third)
if(first EQUAL -1 OR second EQUAL -1 OR NOT third EQUAL -1)
  message(FATAL_ERROR "games played other than two:\n${all}")
endif()
foreach(f finished.txt STC_BE_ENTER.csv)
  if(NOT EXISTS ${SCRATCH}/${f})
    message(FATAL_ERROR "${f} not written\n${all}")
  endif()
endforeach()
file(READ ${SCRATCH}/STC_BE_ENTER.csv dump LIMIT 64)
if(NOT dump MATCHES "^name,address,size,next,type,,sentinel\n")
  message(FATAL_ERROR "STC_BE_ENTER.csv: ${dump}")
endif()
file(REMOVE_RECURSE ${SCRATCH})
