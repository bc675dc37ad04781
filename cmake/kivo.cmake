# kivo_library(<target> [DEPS <libs...>] [DIRS <extra source dirs...>]
#              [EXCLUDE <sources...>])
# Builds a static library from every .cpp in the current folder (and DIRS),
# but the EXCLUDE sources (paths from the current folder), which another
# library of the folder builds.
function(kivo_library target)
  cmake_parse_arguments(K "" "" "DEPS;DIRS;EXCLUDE" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d ${K_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  foreach(x ${K_EXCLUDE})
    list(REMOVE_ITEM srcs ${CMAKE_CURRENT_SOURCE_DIR}/${x})
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${K_DEPS})
endfunction()

# kivo_unity(<target> <sources...>): the target's sources compile in batches
# of eight, one unit each. A source that defines or undefines a macro stays
# a unit of its own, so that no definition reaches another file; so does a
# source listed in cmake/units_apart.txt (its file-local names or
# using-directives meet another source's).
function(kivo_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE 8)
  file(STRINGS ${PROJECT_SOURCE_DIR}/cmake/units_apart.txt apart REGEX "^[^#]")
  foreach(src ${ARGN})
    file(STRINGS ${src} defines REGEX "^[ \t]*#[ \t]*(define|undef)[ \t]")
    file(RELATIVE_PATH rel ${PROJECT_SOURCE_DIR} ${src})
    if(defines OR rel IN_LIST apart)
      set_source_files_properties(${src} TARGET_DIRECTORY ${target} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endif()
  endforeach()
endfunction()

# kivo_test_names(<out> <source>): "Suite.Case" of every test the source
# defines (a definition may wrap over lines).
function(kivo_test_names out src)
  file(READ ${src} text)
  set(ws "[ \t\r\n]*")
  string(REGEX MATCHALL "(TEST|TEST_F|TEST_P|TYPED_TEST|TYPED_TEST_P)\\(${ws}[A-Za-z0-9_]+${ws},${ws}[A-Za-z0-9_]+"
         defs "${text}")
  set(names)
  foreach(def ${defs})
    string(REGEX REPLACE "^[A-Z_]+\\(${ws}([A-Za-z0-9_]+)${ws},${ws}([A-Za-z0-9_]+)$" "\\1.\\2" n "${def}")
    list(APPEND names ${n})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# kivo_tests(<name> DEPS <libs...> [DIRS <extra test dirs...>]): one GoogleTest
# program from tests/*.cpp (and DIRS), registered with CTest.
#
# A test source whose first line is "// test-label: <label>" builds into a
# program of its own, <name>_<label>, whose CTest tests carry that label:
#   optimised  also runs in the plain (optimised) build: real-time rates;
#   long       multi-match and many-sample runs (see KIVO_LONG_SEEDS in
#              docs/porting/build.md).
#   unsanitized runs in the plain build only: the whole game in real time,
#              whose rates and time windows the sanitizers' slowness breaks.
# Sources without tests (a test environment, a main) join every program.
# In a ThreadSanitizer build (KIVO_TSAN_WORDS set) only the sources holding a
# test whose "Suite.Case" contains one of the words are compiled, all into
# the one program <name>.
# TIMEOUT <seconds>: each CTest test of the folder's programs may run that
# long, whatever default the ctest command line gives (whole-game runs that
# draw every frame on the software rasteriser).
function(kivo_tests name)
  cmake_parse_arguments(K "" "TIMEOUT" "DEPS;DIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  set(has_main FALSE)
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp)
    set(has_main TRUE)
  endif()
  foreach(d ${K_DIRS})
    if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/main.cpp)
      set(has_main TRUE)
    endif()
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  if(NOT srcs)
    return()
  endif()

  # Test sources by label; "none" is the folder's own program.
  set(support)
  set(labels none)
  set(program_srcs_none)
  foreach(src ${srcs})
    kivo_test_names(names ${src})
    if(NOT names)
      list(APPEND support ${src})
      continue()
    endif()
    if(KIVO_TSAN_WORDS)
      string(JOIN "|" words ${KIVO_TSAN_WORDS})
      list(FILTER names INCLUDE REGEX "${words}")
      if(NOT names)
        continue()
      endif()
    endif()
    set(label none)
    file(STRINGS ${src} first LIMIT_COUNT 1)
    if(NOT KIVO_TSAN_WORDS AND first MATCHES "^// test-label: *([a-z]+)")
      set(label ${CMAKE_MATCH_1})
    endif()
    list(APPEND labels ${label})
    list(APPEND program_srcs_${label} ${src})
  endforeach()
  list(REMOVE_DUPLICATES labels)

  # A main of the subsystem's own replaces GoogleTest's main.
  if(has_main)
    set(gmain GTest::gtest)
  else()
    set(gmain GTest::gtest_main)
  endif()
  foreach(label IN LISTS labels)
    if(label STREQUAL "none")
      set(program ${name})
    else()
      set(program ${name}_${label})
    endif()
    if(NOT program_srcs_${label})
      continue()
    endif()
    # The sanitizer build never runs the tests labelled "determinism" (they
    # compare the plain build with the -O0 build) or "unsanitized": it does
    # not build them.
    if(KIVO_SANITIZE AND (label STREQUAL "determinism" OR label STREQUAL "unsanitized"))
      continue()
    endif()
    add_executable(${program} ${program_srcs_${label}} ${support})
    set_target_properties(${program} PROPERTIES KIVO_TEST_PROGRAM TRUE)
    # Test sources compile in batches of eight (one unit each): most of a
    # test source's compile is parsing the headers it shares with the others.
    # Not in the ThreadSanitizer build: its few sources would form batches of
    # their own, which no other build checks.
    if(KIVO_UNITY AND NOT KIVO_TSAN_WORDS)
      kivo_unity(${program} ${program_srcs_${label}} ${support})
    endif()
    # GoogleTest's and GoogleMock's headers are the heaviest part of most test
    # sources: parsed once per build, into one precompiled header that every
    # test program uses (they all compile with the same flags; a definition
    # of a program's own does not touch those headers).
    if(KIVO_PCH)
      kivo_test_pch()
      target_precompile_headers(${program} REUSE_FROM kivo_test_pch)
      target_compile_options(${program} PRIVATE $<TARGET_PROPERTY:PkgConfig::SDL2,INTERFACE_COMPILE_OPTIONS>)
    endif()
    target_link_libraries(${program} PRIVATE ${K_DEPS} ${gmain} GTest::gmock)
    set(props ENVIRONMENT "KIVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
              ENVIRONMENT_MODIFICATION "KIVO_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
    if(K_TIMEOUT)
      list(APPEND props TIMEOUT ${K_TIMEOUT})
    endif()
    if(NOT label STREQUAL "none")
      list(APPEND props LABELS ${label})
      set_property(GLOBAL APPEND PROPERTY KIVO_TEST_PROGRAMS_${label} ${program})
      # Definitions and dependencies the folder gives <name> later hold for
      # its labelled programs too (copied once the whole tree is read).
      cmake_language(EVAL CODE
        "cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL kivo_copy_test_settings [[${name}]] [[${program}]])")
    endif()
    if(KIVO_TESTS_BY_CASE)
      gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60
        WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
        # One value per property: the discovery step splits lists, so the two
        # variables go through two properties.
        PROPERTIES ${props})
    else()
      kivo_discover_suites(${program} ${props})
    endif()
  endforeach()
endfunction()

function(kivo_copy_test_settings from to)
  if(NOT TARGET ${from})
    return()
  endif()
  get_target_property(defs ${from} COMPILE_DEFINITIONS)
  if(defs)
    target_compile_definitions(${to} PRIVATE ${defs})
  endif()
  get_target_property(deps ${from} MANUALLY_ADDED_DEPENDENCIES)
  if(deps)
    add_dependencies(${to} ${deps})
  endif()
endfunction()

# kivo_discover_suites(<program> <property> <value> ...): once <program> is
# linked, one CTest test per GoogleTest suite of it (cmake/kivo_suites.cmake),
# each with these properties.
function(kivo_discover_suites program)
  set(base "${CMAKE_CURRENT_BINARY_DIR}/${program}_suites")
  add_custom_command(TARGET ${program} POST_BUILD
    BYPRODUCTS "${base}.cmake"
    COMMAND "${CMAKE_COMMAND}"
            -D "TEST_PROGRAM=${program}"
            -D "TEST_EXECUTABLE=$<TARGET_FILE:${program}>"
            -D "TEST_WORKING_DIR=${CMAKE_CURRENT_BINARY_DIR}"
            -D "TEST_PROPERTIES=${ARGN}"
            -D "CTEST_FILE=${base}.cmake"
            -D "TEST_DISCOVERY_TIMEOUT=60"
            -D "TEST_GL_LEAKS_WITHOUT_TLS=${KIVO_SANITIZE}"
            -P "${PROJECT_SOURCE_DIR}/cmake/kivo_suites.cmake"
    VERBATIM)
  file(WRITE "${base}_include.cmake"
    "if(EXISTS \"${base}.cmake\")\n"
    "  include(\"${base}.cmake\")\n"
    "else()\n"
    "  add_test(${program}_NOT_BUILT ${program}_NOT_BUILT)\n"
    "endif()\n")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${base}_include.cmake")
endfunction()

# The precompiled GoogleTest and GoogleMock headers of every test program: a
# program of their own (never run, built only for the test programs), so that
# the header compiles with exactly the test programs' flags (the sanitizer
# build compiles libraries with other flags than programs: a library would
# not do).
function(kivo_test_pch)
  if(TARGET kivo_test_pch)
    return()
  endif()
  set(src "${PROJECT_BINARY_DIR}/kivo_test_pch.cpp")
  if(NOT EXISTS "${src}")
    file(WRITE "${src}" "int main() { return 0; }\n")
  endif()
  add_executable(kivo_test_pch EXCLUDE_FROM_ALL "${src}")
  # SDL's flags (-D_REENTRANT) as well: most test programs link the platform
  # library, which carries them, and kivo_tests gives them to the others.
  target_link_libraries(kivo_test_pch PRIVATE GTest::gtest GTest::gmock PkgConfig::SDL2)
  target_precompile_headers(kivo_test_pch PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
endfunction()

# kivo_shuffled_run(<program> <seed>): one more CTest test that runs the whole
# of <program> in an order shuffled with a fixed seed, so that a fixture
# leaning on what an earlier test left behind fails here, and fails again the
# same way. It runs where the whole suite runs (the sanitizer build of
# `make test`), beside the suites in their own order.
function(kivo_shuffled_run program seed)
  if(NOT TARGET ${program})
    return()
  endif()
  add_test(NAME ${program}.shuffled
           COMMAND ${program} --gtest_shuffle --gtest_random_seed=${seed} --gtest_brief=1
           WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
  set_tests_properties(${program}.shuffled PROPERTIES
    ENVIRONMENT "KIVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
    ENVIRONMENT_MODIFICATION "KIVO_BINARY_DIR=set:${PROJECT_BINARY_DIR}"
    LABELS shuffled)
endfunction()
