# Runs TOOL --help: the usage must come on standard output with exit code 0.
execute_process(COMMAND ${TOOL} --help OUTPUT_VARIABLE out ERROR_VARIABLE err RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "${TOOL} --help exited with ${rc}")
endif()
if(NOT out MATCHES "^usage:")
  message(FATAL_ERROR "${TOOL} --help printed no usage on standard output:\n${out}${err}")
endif()
