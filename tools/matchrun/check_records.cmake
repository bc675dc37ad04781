# The players posed again from their replay records every tick: twenty
# matches whose every pose from a record is the live pose and whose records
# fit their slots (matchrun fails otherwise), with nothing allocated during
# the ticks, and the game's replay ring holding the last ticks, its newest
# frame posing every figure as he stands; and the determinism check's three
# matches with every record saved, the ring recording and every live pose
# looked at, whose state hashes are those of the same matches played
# without (none of it changes anything the match reads). That those are
# golden.txt's is the determinism check's own.
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/>
execute_process(COMMAND ${TOOL} --data ${DATA} --count 20 --half-seconds 5 --records WORKING_DIRECTORY ${DATA}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX MATCH "records: [^\n]*" line "${out}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "matchrun --records failed (${rc}): ${line}\n${err}")
endif()
if(NOT out MATCHES "allocations during the ticks: new 0, malloc 0, heaps 0")
  message(FATAL_ERROR "the ticks allocated with the records on:\n${out}")
endif()
set(hashes ${DATA}/records_hashes.txt)
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --count 3 --half-seconds 5 --records --hashes ${hashes}
                WORKING_DIRECTORY ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "matchrun --records on the golden seeds failed (${rc}):\n${err}")
endif()
set(plain ${DATA}/records_plain_hashes.txt)
execute_process(COMMAND ${TOOL} --data ${DATA} --seed 1 --count 3 --half-seconds 5 --hashes ${plain}
                WORKING_DIRECTORY ${DATA} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "matchrun on the golden seeds without the records failed (${rc}):\n${err}")
endif()
file(STRINGS ${plain} without)
file(STRINGS ${hashes} played)
if(NOT without OR NOT without STREQUAL played)
  message(FATAL_ERROR "the state hashes with the records saved and posed differ from those of the same matches without")
endif()
message(STATUS "${line}")
