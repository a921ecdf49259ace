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

# Real images that may not be kept in the repository (tests/data/real
# holds those that may) are looked for beside the checkout, in
# ../shared/testdata/real, or where KIT_SHARED_TESTDATA points. Where they
# are missing, the tests that read them are left out of the run, which says
# so once: here, and as one skipped test (kit_report_shared_testdata).
set(KIT_SHARED_TESTDATA "${PROJECT_SOURCE_DIR}/../shared/testdata/real" CACHE PATH
    "The folder of the real test images kept outside the repository")
cmake_path(ABSOLUTE_PATH KIT_SHARED_TESTDATA NORMALIZE OUTPUT_VARIABLE KIT_SHARED_TESTDATA_FOLDER)
set(KIT_SHARED_TESTDATA_FILES fat12-720k-blank.img)
set(KIT_HAVE_SHARED_TESTDATA ON)
foreach(file ${KIT_SHARED_TESTDATA_FILES})
  if(NOT EXISTS "${KIT_SHARED_TESTDATA_FOLDER}/${file}")
    set(KIT_HAVE_SHARED_TESTDATA OFF)
  endif()
endforeach()
list(JOIN KIT_SHARED_TESTDATA_FILES ", " KIT_SHARED_TESTDATA_NAMES)
set(KIT_SHARED_TESTDATA_WHY
    "${KIT_SHARED_TESTDATA_FOLDER} holds no ${KIT_SHARED_TESTDATA_NAMES}, a real image whose license keeps it out of the repository (tests/data/real/PROVENANCE.md); the tests that read it are left out of this run. To run them, put it there or configure with -DKIT_SHARED_TESTDATA=FOLDER.")
if(NOT KIT_HAVE_SHARED_TESTDATA)
  message(STATUS "Real images kept outside the repository: ${KIT_SHARED_TESTDATA_WHY}")
endif()

# The one skipped test that stands for those left out; called once every
# suite is registered.
function(kit_report_shared_testdata)
  get_property(left_out GLOBAL PROPERTY KIT_SHARED_TESTDATA_TESTS)
  if(KIT_HAVE_SHARED_TESTDATA OR NOT left_out)
    return()
  endif()
  list(JOIN left_out ", " names)
  add_test(NAME SharedTestData.NotBesideTheRepository
    COMMAND sh -c "echo \"$1\"; exit 77" sh "${KIT_SHARED_TESTDATA_WHY} Left out: ${names}.")
  set_tests_properties(SharedTestData.NotBesideTheRepository PROPERTIES SKIP_RETURN_CODE 77)
endfunction()

# kit_add_gtest(NAME SOURCES s... [LIBS l...] [PROGRAMS p...] [SHARED_TESTDATA t...])
# One GoogleTest executable, registered with CTest. Each program it runs
# reaches it as <PROGRAM>_PATH (the built file's path) and is built first.
# SHARED_TESTDATA names the cases (Suite.Case) that read the real images
# outside the repository: they find the folder as KIT_SHARED_TESTDATA, and
# are left out where it lacks the images.
function(kit_add_gtest name)
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;PROGRAMS;SHARED_TESTDATA" ${ARGN})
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
  set(filter "")
  if(ARG_SHARED_TESTDATA)
    target_compile_definitions(${name} PRIVATE KIT_SHARED_TESTDATA="${KIT_SHARED_TESTDATA_FOLDER}")
    if(NOT KIT_HAVE_SHARED_TESTDATA)
      list(JOIN ARG_SHARED_TESTDATA ":" left_out)
      set(filter TEST_FILTER "-${left_out}")
      set_property(GLOBAL APPEND PROPERTY KIT_SHARED_TESTDATA_TESTS ${ARG_SHARED_TESTDATA})
    endif()
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 NO_PRETTY_VALUES ${filter}
    PROPERTIES FIXTURES_REQUIRED BuildTreeUntouched)
endfunction()
