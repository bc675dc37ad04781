# The survey: random pairings of the database, each played home and away on
# the same seeds to the end of the second half, with the table of figures
# against real football. The tool fails when a match never ends or, over the
# whole set, corners, cards, throw-ins or offsides never happened, and when
# the CPU's decisions carried out and the kicks struck lie more than 20% apart.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/> -DPAIRINGS=<n> -DSEEDS=<k> [-DLONG=1]
# A long run (LONG) plays KIVO_LONG_SEEDS pairings of one seed instead when
# that is set to a positive number; so few matches may lack a rare figure,
# so only their playing to the end is checked then.
set(partial FALSE)
if(LONG AND DEFINED ENV{KIVO_LONG_SEEDS} AND "$ENV{KIVO_LONG_SEEDS}" MATCHES "^[1-9][0-9]*$"
   AND "$ENV{KIVO_LONG_SEEDS}" LESS PAIRINGS)
  set(PAIRINGS $ENV{KIVO_LONG_SEEDS})
  set(SEEDS 1)
  set(partial TRUE)
endif()
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --survey ${PAIRINGS} --survey-seeds ${SEEDS}
                WORKING_DIRECTORY ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
math(EXPR matches "${PAIRINGS} * ${SEEDS} * 2")
string(REGEX MATCHALL "survey seed [0-9]+: [0-9]+ v [0-9]+ \\(" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL matches OR NOT out MATCHES "survey: ${PAIRINGS} pairings, ${matches} matches")
  message(FATAL_ERROR "not ${matches} matches played:\n${out}${err}")
endif()
if(out MATCHES "the rules never ended a half")
  message(FATAL_ERROR "a match never ended:\n${out}")
endif()
if(NOT rc EQUAL 0 AND NOT (partial AND out MATCHES "never happened over the set"))
  message(FATAL_ERROR "the survey failed (${rc}):\n${out}${err}")
endif()
# The CPU's shot and pass decisions that stood are struck as kicks: carried
# out again while a kick plays, or dropped before it, they part from the
# strikes. A partial run has too few kicks to judge.
if(NOT partial)
  string(REGEX MATCH "shots [0-9]+ \\([0-9]+\\) / [0-9]+ \\(ratio ([0-9.]+)\\), passes, lobs, crosses and clearances [0-9]+ \\([0-9]+\\) / [0-9]+ \\(ratio ([0-9.]+)\\)"
         decided "${out}")
  if(decided STREQUAL "")
    message(FATAL_ERROR "no line of decisions against kicks:\n${out}")
  endif()
  foreach(ratio ${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
    if(ratio LESS 0.8 OR ratio GREATER 1.2)
      message(FATAL_ERROR "decisions carried out and kicks struck more than 20% apart (${decided}):\n${out}")
    endif()
  endforeach()
endif()
string(FIND "${out}" "survey: ${PAIRINGS} pairings" at)
string(SUBSTRING "${out}" ${at} -1 table)
message(STATUS "${table}")
