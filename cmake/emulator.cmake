# Tests of a cross build run through CMAKE_CROSSCOMPILING_EMULATOR (wine).

# Wine makes its prefix on first use, which takes several seconds; it is
# made here, once, so that the first test run does not spend its time on it.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine" AND DEFINED ENV{WINEPREFIX}
   AND NOT EXISTS "$ENV{WINEPREFIX}/system.reg")
  message(STATUS "Preparing the wine prefix $ENV{WINEPREFIX}")
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} wineboot --init
                  RESULT_VARIABLE kit_wineboot_result OUTPUT_QUIET ERROR_QUIET)
  find_program(KIT_WINESERVER NAMES wineserver wineserver-stable)
  if(KIT_WINESERVER)
    execute_process(COMMAND ${KIT_WINESERVER} -w)
  endif()
endif()

# Listing a test executable's cases means starting it under the emulator,
# which can take longer than the default 5 seconds on a busy machine. A
# timeout given by the caller still wins (the last one given counts).
function(gtest_discover_tests target)
  _gtest_discover_tests(${target} DISCOVERY_TIMEOUT 60 ${ARGN})
endfunction()
