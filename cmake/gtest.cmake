# GoogleTest: Debian's libgtest-dev on the host; for a cross build the
# sources under /usr/src/googletest are built with the cross compiler.
if(CMAKE_CROSSCOMPILING)
  set(gtest_force_shared_crt OFF CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # googletest 1.11 and later name these aliases themselves.
  if(NOT TARGET GTest::gtest)
    add_library(GTest::gtest ALIAS gtest)
    add_library(GTest::gtest_main ALIAS gtest_main)
  endif()
else()
  find_package(GTest REQUIRED)
endif()
include(GoogleTest)

if(CMAKE_CROSSCOMPILING AND CMAKE_CROSSCOMPILING_EMULATOR)
  include(${CMAKE_CURRENT_LIST_DIR}/emulator.cmake)
endif()

# kit_add_gtest(NAME SOURCES s... [LIBS l...] [PROGRAMS p...])
# One GoogleTest executable, registered with CTest. Each program it runs
# reaches it as <PROGRAM>_PATH (the built file's path) and is built first.
function(kit_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROGRAMS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE kit_options ${ARG_LIBS} testsupport GTest::gtest_main)
  foreach(program ${ARG_PROGRAMS})
    string(TOUPPER ${program} PROGRAM)
    target_compile_definitions(${name} PRIVATE ${PROGRAM}_PATH="$<TARGET_FILE:${program}>")
    add_dependencies(${name} ${program})
  endforeach()
  # Listing the cases means starting the executable, under the emulator in a
  # cross build, which can take longer than the default 5 seconds on a busy
  # machine. Every parameterised case has a name of its own (a name
  # generator in its INSTANTIATE_TEST_SUITE_P); the printed parameter, which
  # for a struct is a dump of its bytes and their addresses, stays out of
  # the test's name (NO_PRETTY_VALUES).
  # BuildTreeUntouched: no test leaves a file in the build tree
  # (the top-level CMakeLists.txt).
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES
    PROPERTIES FIXTURES_REQUIRED BuildTreeUntouched)
endfunction()
