# Builds the sample database with dbbuild and checks dbdump's listing of it,
# in whole-image mode and in paged mode (which adds the page-fault count).
execute_process(COMMAND ${DBBUILD} -o sample.db ${SAMPLE} WORKING_DIRECTORY ${WORKDIR} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "dbbuild failed")
endif()
file(READ ${EXPECTED} expected)
execute_process(COMMAND ${DBDUMP} sample.db WORKING_DIRECTORY ${WORKDIR} OUTPUT_VARIABLE whole RESULT_VARIABLE rc)
if(NOT rc EQUAL 0 OR NOT whole STREQUAL expected)
  message(FATAL_ERROR "dbdump listing differs:\n${whole}")
endif()
execute_process(COMMAND ${DBDUMP} -p 16 64 sample.db WORKING_DIRECTORY ${WORKDIR} OUTPUT_VARIABLE paged
                RESULT_VARIABLE rc)
string(REGEX REPLACE "page faults: [0-9]+\n$" "" paged_rows "${paged}")
if(NOT rc EQUAL 0 OR NOT paged_rows STREQUAL expected OR paged_rows STREQUAL paged)
  message(FATAL_ERROR "paged dbdump listing differs:\n${paged}")
endif()
message(STATUS "${paged}")
