# cmake -DPATH=... -P absent.cmake: fails when PATH exists.
if(EXISTS "${PATH}")
  message(FATAL_ERROR "${PATH} exists: a test ran a built program where it writes beside itself")
endif()
