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
