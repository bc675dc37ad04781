# Runs the built game once in a scratch copy of its install folder, with its
# own runtime, data and configuration folders: the single-instance lock of
# another game running meanwhile is not its concern, and nothing is written
# into the user's folders.
#   scratch_game(<game> <install folder holding data/> <scratch folder> <rc var> <output var> ARGS...)
# The run may take SCRATCH_GAME_TIMEOUT seconds (120 unless the caller sets
# it).
function(scratch_game game install scratch rc_var out_var)
  set(timeout 120)
  if(DEFINED SCRATCH_GAME_TIMEOUT)
    set(timeout ${SCRATCH_GAME_TIMEOUT})
  endif()
  file(REMOVE_RECURSE ${scratch})
  file(MAKE_DIRECTORY ${scratch})
  file(COPY ${install}/data DESTINATION ${scratch})
  file(COPY ${game} DESTINATION ${scratch})
  get_filename_component(name ${game} NAME)
  file(MAKE_DIRECTORY ${scratch}/run ${scratch}/share ${scratch}/config)
  file(CHMOD ${scratch}/run DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  execute_process(
    COMMAND ${CMAKE_COMMAND} -E env SDL_VIDEODRIVER=dummy XDG_RUNTIME_DIR=${scratch}/run
            XDG_DATA_HOME=${scratch}/share XDG_CONFIG_HOME=${scratch}/config ${scratch}/${name} ${ARGN}
    WORKING_DIRECTORY ${scratch}
    RESULT_VARIABLE rc
    OUTPUT_VARIABLE out
    ERROR_VARIABLE err
    TIMEOUT ${timeout})
  set(${rc_var} ${rc} PARENT_SCOPE)
  set(${out_var} "${out}${err}" PARENT_SCOPE)
endfunction()

# Fails the test unless every named file is in the scratch folder; the run's
# output goes with the message.
function(expect_files scratch output)
  foreach(f ${ARGN})
    if(NOT EXISTS ${scratch}/${f})
      message(FATAL_ERROR "${f} not written\n${output}")
    endif()
  endforeach()
endfunction()
