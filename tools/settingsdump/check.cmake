# Runs the tool with ARGS and compares its standard output with EXPECTED.
execute_process(COMMAND ${TOOL} ${ARGS} OUTPUT_VARIABLE out RESULT_VARIABLE rc)
file(READ ${EXPECTED} want)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "settingsdump exited with ${rc}")
endif()
if(NOT out STREQUAL want)
  message(FATAL_ERROR "settingsdump output differs.\n--- got:\n${out}--- expected:\n${want}")
endif()
