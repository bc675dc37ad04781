# Seeded whole matches of the soak: every one played to its end with the
# ball and the bodies in numbers and the ball above the ground, a line for
# each and the table of figures after them.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/> -DCOUNT=<matches> [-DLONG=1]
# A long run (LONG) plays KIVO_LONG_SEEDS matches instead when that is set
# to a positive number.
if(LONG AND DEFINED ENV{KIVO_LONG_SEEDS} AND "$ENV{KIVO_LONG_SEEDS}" MATCHES "^[1-9][0-9]*$")
  set(COUNT $ENV{KIVO_LONG_SEEDS})
endif()
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --soak ${COUNT} WORKING_DIRECTORY ${DATA}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the soak failed (${rc}):\n${out}${err}")
endif()
string(REGEX MATCHALL "soak seed [0-9]+:" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL COUNT OR NOT out MATCHES "soak: ${COUNT} matches" OR NOT out MATCHES "breaches 0")
  message(FATAL_ERROR "not ${COUNT} matches without a breach:\n${out}")
endif()
# The table, for the log.
string(FIND "${out}" "soak: ${COUNT} matches" at)
string(SUBSTRING "${out}" ${at} -1 table)
message(STATUS "${table}")
