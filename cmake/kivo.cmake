# kivo_library(<target> [DEPS <libs...>] [DIRS <extra source dirs...>])
# Builds a static library from every .cpp in the current folder (and DIRS).
function(kivo_library target)
  cmake_parse_arguments(K "" "" "DEPS;DIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  foreach(d ${K_DIRS})
    file(GLOB more CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${d}/*.cpp)
    list(APPEND srcs ${more})
  endforeach()
  add_library(${target} STATIC ${srcs})
  target_include_directories(${target} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${target} PUBLIC ${K_DEPS})
endfunction()

# kivo_tests(<name> DEPS <libs...>): one GoogleTest program from tests/*.cpp,
# registered with CTest.
function(kivo_tests name)
  cmake_parse_arguments(K "" "" "DEPS;DIRS" ${ARGN})
  file(GLOB srcs CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*.cpp)
  set(has_main FALSE)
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
  add_executable(${name} ${srcs})
  # A tests/main.cpp of the subsystem's own replaces GoogleTest's main.
  if(EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/tests/main.cpp OR has_main)
    set(gmain GTest::gtest)
  else()
    set(gmain GTest::gtest_main)
  endif()
  target_link_libraries(${name} PRIVATE ${K_DEPS} ${gmain} GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}
    # One value per property: the discovery step splits lists, so the two
    # variables go through two properties.
    PROPERTIES ENVIRONMENT "KIVO_SOURCE_DIR=${PROJECT_SOURCE_DIR}"
               ENVIRONMENT_MODIFICATION "KIVO_BINARY_DIR=set:${PROJECT_BINARY_DIR}")
endfunction()
