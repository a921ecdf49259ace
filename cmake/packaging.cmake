# Packages of the kit, made by cpack from an ordinary build:
#   Linux:   a .deb that installs the programs, the bundled sample and the
#            manual pages under /usr, and a .tar.gz of the same tree (bin/,
#            share/ardanekit/sample/, share/man/man1/) to unpack anywhere;
#   Windows: a .zip of the executables (ardane's libraries linked in).
set(CPACK_PACKAGE_NAME "ardanekit")
set(CPACK_PACKAGE_VENDOR "Ardane kit developers")
set(CPACK_PACKAGE_CONTACT "Ardane kit developers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Take apart the disk images, packed files and music archives of a retro game")
set(CPACK_PACKAGE_DESCRIPTION
    "Seven command-line programs: d88dir and progdisk extract files from D88 images and raw sector dumps, lzfile and lzmusic unpack LZSS-packed files, and offsplit, musicdat and mdtsplit cut music archives into single music files. An eighth, ardane, goes the other way: it packs files, builds music archives from their pieces and writes edited files back into disk images.")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_README ${PROJECT_SOURCE_DIR}/README.md)
set(CPACK_STRIP_FILES ON)
set(CPACK_SOURCE_GENERATOR "")

if(WIN32)
  set(CPACK_GENERATOR "ZIP")
  set(CPACK_SYSTEM_NAME "windows")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR "TGZ;DEB")
  # The per-generator settings (the .deb's /usr prefix) are read when cpack
  # runs each generator.
  set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/packaging_generators.cmake)

  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION "utils")
  set(CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
  find_program(KIT_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(KIT_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6, libgcc-s1, libstdc++6, libgcrypt20, zlib1g")
  endif()
endif()

include(CPack)
