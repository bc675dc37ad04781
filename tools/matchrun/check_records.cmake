# The players posed again from their replay records every tick: twenty
# matches whose every pose from a record is the live pose and whose records
# fit their slots (matchrun fails otherwise), with nothing allocated during
# the ticks, and the game's replay ring holding the last ticks, its newest
# frame posing every figure as he stands; and the determinism check's three
# matches with every record saved, the ring recording and every live pose
# looked at, whose state hashes are still those of golden.txt (none of it
# changes anything the match reads).
#   -DTOOL=<matchrun> -DDATA=<build folder holding data/> -DGOLDEN=<golden.txt>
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
file(STRINGS ${GOLDEN} golden REGEX "^[^#]")
file(STRINGS ${hashes} played)
if(NOT golden STREQUAL played)
  message(FATAL_ERROR "the state hashes with the records saved and posed differ from ${GOLDEN}")
endif()
message(STATUS "${line}")
