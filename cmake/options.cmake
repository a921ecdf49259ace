# kit_options: the compile and link options of every target of the build,
# on one INTERFACE target instead of global settings. Every library and
# executable links it (PRIVATE is enough: a static library hands its link
# options on to the programs that link it); kit_check_options() at the end
# of the top-level CMakeLists.txt fails the configuration for a target that
# does not.
add_library(kit_options INTERFACE)
target_compile_options(kit_options INTERFACE -Wall -Wextra)
if(KIT_WERROR)
  target_compile_options(kit_options INTERFACE -Werror)
endif()
if(KIT_SANITIZE OR KIT_FUZZ)
  target_compile_options(kit_options INTERFACE
    -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  target_link_options(kit_options INTERFACE -fsanitize=address,undefined)
endif()
if(KIT_FUZZ)
  # Coverage for libFuzzer in every unit; only the fuzz targets link its main.
  target_compile_options(kit_options INTERFACE -fsanitize=fuzzer-no-link)
endif()
if(WIN32)
  # Each .exe stands alone: no runtime DLLs beside it.
  target_link_options(kit_options INTERFACE -static -static-libgcc -static-libstdc++)
endif()

# The targets defined in `dir` and the folders below it.
function(kit_targets_below dir out)
  get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
  get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
  foreach(sub ${subdirs})
    kit_targets_below(${sub} more)
    list(APPEND targets ${more})
  endforeach()
  set(${out} ${targets} PARENT_SCOPE)
endfunction()

# Every library and executable of the project links kit_options.
function(kit_check_options)
  kit_targets_below(${PROJECT_SOURCE_DIR} targets)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    get_target_property(imported ${target} IMPORTED)
    get_target_property(source_dir ${target} SOURCE_DIR)
    # googletest's own targets (a cross build compiles it) keep their options.
    cmake_path(IS_PREFIX PROJECT_SOURCE_DIR "${source_dir}" NORMALIZE inside)
    if(imported OR NOT inside)
      continue()
    endif()
    get_target_property(libraries ${target} LINK_LIBRARIES)
    if(NOT "kit_options" IN_LIST libraries)
      message(FATAL_ERROR "${target} does not link kit_options (see cmake/options.cmake)")
    endif()
  endforeach()
endfunction()
