# Packages: a Debian package of the programs with their manual pages, and for
# Windows a zip of the .exe files with the README and the examples.
# A tool joins both by adding its target to QUARN_PACKAGED_TOOLS (with a
# one-line description for its manual page) before this file is included.

set(CPACK_PACKAGE_NAME quarn)
set(CPACK_PACKAGE_VENDOR "the quarn developers")
set(CPACK_PACKAGE_CONTACT "the quarn developers <quarn@localhost>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "Energy and power spectral density and FFT magnitude of vibration records")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME quarn-${PROJECT_VERSION}-win64)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  install(FILES README.md DESTINATION .)
  if(EXISTS ${PROJECT_SOURCE_DIR}/LICENSE)
    install(FILES LICENSE DESTINATION .)
  endif()
  install(DIRECTORY examples DESTINATION .)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION science)
  set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
      "Energy and power spectral density and FFT magnitude of vibration records\n\
quarn reads a time history (pairs of time and amplitude) and writes its\n\
single-sided energy spectral density, power spectral density and FFT\n\
magnitude as three text files; quarn-plot draws them.")
  # The libraries each program links are found by dpkg-shlibdeps.
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  install(FILES README.md DESTINATION share/doc/quarn)
  install(DIRECTORY examples DESTINATION share/doc/quarn)

  # Manual pages, compressed as Debian keeps them: quarn's written by hand
  # (it has no options to list), the others made from their --help.
  find_program(QUARN_GZIP gzip REQUIRED)
  set(pages ${PROJECT_SOURCE_DIR}/man/quarn.1)
  find_program(QUARN_HELP2MAN help2man)
  if(QUARN_HELP2MAN)
    foreach(tool IN LISTS QUARN_PACKAGED_TOOLS)
      add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${tool}.1
        COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
        COMMAND ${QUARN_HELP2MAN} --no-info --section=1
                --version-string=${PROJECT_VERSION} "--name=${QUARN_DESCRIPTION_${tool}}"
                --output=${PROJECT_BINARY_DIR}/man/${tool}.1 $<TARGET_FILE:${tool}>
        DEPENDS ${tool}
        VERBATIM)
      list(APPEND pages ${PROJECT_BINARY_DIR}/man/${tool}.1)
    endforeach()
  else()
    message(WARNING "help2man not found: the package will lack the tools' manual pages")
  endif()
  set(compressed)
  foreach(page IN LISTS pages)
    get_filename_component(name ${page} NAME)
    add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/man/${name}.gz
      COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/man
      COMMAND ${QUARN_GZIP} -9nc ${page} > ${PROJECT_BINARY_DIR}/man/${name}.gz
      DEPENDS ${page})
    list(APPEND compressed ${PROJECT_BINARY_DIR}/man/${name}.gz)
  endforeach()
  add_custom_target(man ALL DEPENDS ${compressed})
  install(FILES ${compressed} DESTINATION share/man/man1)
endif()

include(CPack)
