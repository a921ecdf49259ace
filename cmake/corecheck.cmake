# The cores over bytes (common, diskcore, patchcore, ...) hold no file,
# console, thread, clock or host call, so that a shell other than the
# programs (a web page, a test over buffers) can take them as they are. A
# core links only other cores and kit_options: kit_core(target) marks one,
# and kit_check_cores() at the end of the top-level CMakeLists.txt walks the
# link closure of each marked target and fails the configuration where it
# reaches anything else (host, a system library, a program's library);
# kit_add_core_call_tests() adds a test for each that fails where its code
# calls a file, console, thread, process, clock or environment API
# (cmake/corecalls.cmake).

function(kit_core target)
  set_property(GLOBAL APPEND PROPERTY KIT_CORE_TARGETS ${target})
endfunction()

# A header-only library (an INTERFACE target) that a core may link as well.
function(kit_header_only target)
  set_property(GLOBAL APPEND PROPERTY KIT_HEADER_ONLY_TARGETS ${target})
endfunction()

# Walks what `target` links (directly and through its interface), `path` the
# chain from the core that got here; `seen` the name of the list of targets
# already walked.
function(kit_core_walk core target path seen)
  get_target_property(links ${target} LINK_LIBRARIES)
  get_target_property(interface ${target} INTERFACE_LINK_LIBRARIES)
  get_property(cores GLOBAL PROPERTY KIT_CORE_TARGETS)
  get_property(headers GLOBAL PROPERTY KIT_HEADER_ONLY_TARGETS)
  set(walked ${${seen}})
  foreach(link IN LISTS links interface)
    if(NOT link)
      continue()
    endif()
    # A private link of a static library stands in its interface as
    # $<LINK_ONLY:name>; any other expression cannot be judged here.
    if(link MATCHES "^\\$<LINK_ONLY:([^$<>]+)>$")
      set(link ${CMAKE_MATCH_1})
    elseif(link MATCHES "\\$<")
      message(FATAL_ERROR "${core} links ${link} (through ${path}), which the core check cannot read")
    endif()
    if(link STREQUAL "kit_options" OR link STREQUAL target OR link IN_LIST walked)
      continue()
    endif()
    if(link IN_LIST headers AND TARGET ${link})
      get_target_property(type ${link} TYPE)
      if(type STREQUAL "INTERFACE_LIBRARY")
        continue()
      endif()
    endif()
    if(NOT link IN_LIST cores)
      message(FATAL_ERROR "${core} reaches ${link} through ${path}; a core links only cores (${cores}) "
                          "and kit_options (cmake/corecheck.cmake)")
    endif()
    list(APPEND walked ${link})
    kit_core_walk(${core} ${link} "${path} -> ${link}" walked)
  endforeach()
  set(${seen} ${walked} PARENT_SCOPE)
endfunction()

function(kit_check_cores)
  get_property(cores GLOBAL PROPERTY KIT_CORE_TARGETS)
  foreach(core IN LISTS cores)
    if(NOT TARGET ${core})
      message(FATAL_ERROR "${core} is marked a core but is no target")
    endif()
    set(seen ${core})
    kit_core_walk(${core} ${core} ${core} seen)
  endforeach()
endfunction()

# The other half, once the cores are built: a test for each core, in the
# default suite, runs corecalls.cmake on its static library, which fails
# where the core's code calls a file, console, thread, process, clock or
# environment API. An interface core holds no code of its own (what its
# headers compile into is checked in the cores that include them).
function(kit_add_core_call_tests)
  if(NOT CMAKE_NM)
    message(FATAL_ERROR "the core call check needs nm (CMAKE_NM)")
  endif()
  get_property(cores GLOBAL PROPERTY KIT_CORE_TARGETS)
  foreach(core IN LISTS cores)
    get_target_property(type ${core} TYPE)
    if(type STREQUAL "INTERFACE_LIBRARY")
      continue()
    elseif(NOT type STREQUAL "STATIC_LIBRARY")
      message(FATAL_ERROR "${core} is marked a core but is a ${type}; the core call check reads static libraries")
    endif()
    add_test(NAME CoreCalls.${core}
      COMMAND ${CMAKE_COMMAND} -DNM=${CMAKE_NM} -DCORE=${core} -DLIBRARY=$<TARGET_FILE:${core}>
              -P ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/corecalls.cmake)
  endforeach()
endfunction()
