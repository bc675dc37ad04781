# Ten seeded whole matches of the soak: every one played to its end with the
# ball and the bodies in numbers and the ball above the ground, a line for
# each and the table of figures after them.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --soak 10 WORKING_DIRECTORY ${DATA}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the soak failed (${rc}):\n${out}${err}")
endif()
string(REGEX MATCHALL "soak seed [0-9]+:" lines "${out}")
list(LENGTH lines count)
if(NOT count EQUAL 10 OR NOT out MATCHES "soak: 10 matches" OR NOT out MATCHES "breaches 0")
  message(FATAL_ERROR "not ten matches without a breach:\n${out}")
endif()
