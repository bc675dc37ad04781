# Run after a test program is linked (cmake -P): lists the program's tests and
# writes CTEST_FILE, one CTest test per GoogleTest suite, named
# "<program>.<Suite>" and running every case of the suite in one process
# (--gtest_filter=Suite.*).
# A process of the sanitizer build costs a fair part of a CPU-second to start
# and end; one per suite instead of one per case runs the same tests for a
# fraction of that. A failing suite's output names the failing cases.
#
# Input: TEST_PROGRAM (the name), TEST_EXECUTABLE, TEST_WORKING_DIR, TEST_PROPERTIES (name;value;...),
#        CTEST_FILE, TEST_DISCOVERY_TIMEOUT, TEST_GL_LEAKS_WITHOUT_TLS.

execute_process(
  COMMAND "${TEST_EXECUTABLE}" --gtest_list_tests
  WORKING_DIRECTORY "${TEST_WORKING_DIR}"
  TIMEOUT ${TEST_DISCOVERY_TIMEOUT}
  OUTPUT_VARIABLE output
  RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  string(REPLACE "\n" "\n    " output "${output}")
  message(FATAL_ERROR "Listing the tests of ${TEST_EXECUTABLE} failed (${result}):\n    ${output}")
endif()

# The listing: "Suite." (a parameterised or typed suite adds "  # ...") on a
# line of its own, then each case indented by two spaces.
string(REPLACE ";" "\\;" output "${output}")
string(REPLACE "\n" ";" lines "${output}")
set(suites)
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #][^ ]*)\\.( .*)?$")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [^ ]" AND NOT suite STREQUAL "")
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

# Under LeakSanitizer (TEST_GL_LEAKS_WITHOUT_TLS) the suites that draw
# through GL ("...GlTest") leave thread storage out of the leak check's
# roots: at exit, on a loaded machine, the check's walk of the GL driver's
# dynamic thread storage read a range the driver had torn down and faulted.
set(props)
set(gl_props)
list(LENGTH TEST_PROPERTIES n)
set(i 0)
while(i LESS n)
  math(EXPR j "${i} + 1")
  list(GET TEST_PROPERTIES ${i} key)
  list(GET TEST_PROPERTIES ${j} value)
  string(APPEND props " ${key} [==[${value}]==]")
  if(key STREQUAL "ENVIRONMENT")
    string(APPEND gl_props " ${key} [==[${value};LSAN_OPTIONS=use_tls=0]==]")
  else()
    string(APPEND gl_props " ${key} [==[${value}]==]")
  endif()
  math(EXPR i "${i} + 2")
endwhile()

set(text "")
foreach(suite IN LISTS suites)
  set(cases ${count_${suite}})
  if(cases EQUAL 0)
    continue()
  endif()
  # Skipped only when every case of the suite skipped (a case that failed
  # and skipped counts as failed), so a skip never hides a failure.
  if(cases EQUAL 1)
    set(skip "\\[  SKIPPED \\] 1 test, listed below")
  else()
    set(skip "\\[  SKIPPED \\] ${cases} tests, listed below")
  endif()
  # A fresh build has no record of earlier runs' times: the suites of many
  # cases start first.
  set(name "${TEST_PROGRAM}.${suite}")
  set(suite_props "${props}")
  if(TEST_GL_LEAKS_WITHOUT_TLS AND suite MATCHES "GlTest$")
    set(suite_props "${gl_props}")
  endif()
  string(APPEND text
    "add_test([=[${name}]=] [==[${TEST_EXECUTABLE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([=[${name}]=] PROPERTIES WORKING_DIRECTORY [==[${TEST_WORKING_DIR}]==]"
    " COST ${cases} SKIP_REGULAR_EXPRESSION [==[${skip}]==]${suite_props})\n")
endforeach()
file(WRITE "${CTEST_FILE}" "${text}")
