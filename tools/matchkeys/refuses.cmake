# A fixture the checker must refuse: exit code 1 and the fault named.
#   -DTOOL=<matchkeys> -DDATA=<install folder> -DARGS=<arguments after it> -DEXPECT=<text of the fault>
execute_process(COMMAND ${TOOL} --check ${DATA} ${ARGS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 1)
  message(FATAL_ERROR "exit code ${rc}, not 1:\n${out}${err}")
endif()
string(FIND "${out}" "${EXPECT}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the fault \"${EXPECT}\" is not reported:\n${out}${err}")
endif()
