# Installing the tools: `cmake --install build --prefix PREFIX` puts packer
# in PREFIX/bin, the expander stub in PREFIX/libexec/nev, where packer sfx
# finds it from packer's own folder, and the manual page packer.1, made
# from packer's --help texts, in PREFIX/share/man/man1.  `cpack -G DEB` in
# the build folder makes a Debian package of the same.
include(GNUInstallDirs)

set(NEV_STUB_INSTALL_DIR ${CMAKE_INSTALL_LIBEXECDIR}/nev)
# The stub's folder as seen from packer's; the same whatever prefix the
# installation is given later.
file(RELATIVE_PATH NEV_STUB_FROM_BIN ${CMAKE_INSTALL_FULL_BINDIR}
     ${CMAKE_INSTALL_FULL_LIBEXECDIR}/nev)

function(nev_install_rules)
  set(page ${CMAKE_BINARY_DIR}/man/packer.1)
  add_custom_command(
    OUTPUT ${page}
    COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/man
    COMMAND ${CMAKE_COMMAND} -DPACKER=$<TARGET_FILE:packer>
            -DTEMPLATE=${PROJECT_SOURCE_DIR}/packer/man/packer.1.in -DOUTPUT=${page}
            -DSTUB_FILE=${NEV_STUB_INSTALL_DIR}/expander -DBIN_DIR=${CMAKE_INSTALL_BINDIR}
            -P ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    DEPENDS packer ${PROJECT_SOURCE_DIR}/packer/man/packer.1.in ${PROJECT_SOURCE_DIR}/cmake/man_page.cmake
    COMMENT "Making the manual page packer.1 from packer --help")
  add_custom_target(packer_man ALL DEPENDS ${page})

  install(TARGETS packer RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(TARGETS expander RUNTIME DESTINATION ${NEV_STUB_INSTALL_DIR})
  install(FILES ${page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

  set(CPACK_PACKAGE_NAME nev-packer)
  set(CPACK_PACKAGE_VERSION 4.10)
  set(CPACK_PACKAGE_VENDOR "NEV")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "archiver for the NEV 4.10 distribution format and its self-extracting files")
  set(CPACK_PACKAGE_DESCRIPTION
      "packer makes, lists, tests and extracts archives of the NEV 4.10 distribution's format (members stored or packed with methods 10 and 11, DOS names and times, CRC-16) and joins the expander stub to an archive to make a self-extracting file.")
  set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
  set(CPACK_STRIP_FILES TRUE)
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_MAINTAINER "NEV packer maintainers <nev@localhost>")
  # The libraries packer and the stub link, as dpkg-shlibdeps finds them.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_PACKAGE_DIRECTORY ${CMAKE_BINARY_DIR}/package)
  include(CPack)

  # Installs into a temporary prefix, uses packer from there and builds the
  # package.
  add_test(NAME installed_packer
           COMMAND ${PROJECT_SOURCE_DIR}/packer/tests/installed_packer_test.sh ${CMAKE_COMMAND}
                   ${CMAKE_BINARY_DIR} ${CMAKE_CPACK_COMMAND})
endfunction()
