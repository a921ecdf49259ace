# cmake -DBUILD_DIR=... -DCTEST=... -P testnames.cmake
# Every test of the build has a short name of letters, digits, '_', '.'
# and '/' that stays the same from build to build: no parameter printed
# into it (a struct prints as a dump of its bytes), no case known by its
# index alone (Suite/Test/3), nothing past 120 characters.
execute_process(COMMAND ${CTEST} -N WORKING_DIRECTORY ${BUILD_DIR}
  OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ctest -N failed in ${BUILD_DIR}")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(count 0)
set(bad "")
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^ *Test +#[0-9]+: (.*)$")
    continue()
  endif()
  set(name "${CMAKE_MATCH_1}")
  math(EXPR count "${count} + 1")
  string(LENGTH "${name}" length)
  if(NOT name MATCHES "^[A-Za-z0-9_./-]+$" OR name MATCHES "/[0-9]+$" OR length GREATER 120)
    string(APPEND bad "\n  ${name}")
  endif()
endforeach()
if(count EQUAL 0)
  message(FATAL_ERROR "ctest -N listed no test in ${BUILD_DIR}")
endif()
if(bad)
  message(FATAL_ERROR "tests without a short, fixed name of their own (name each parameterised case):${bad}")
endif()
message(STATUS "${count} tests, each with a short, fixed name")
