# Install rules and packages. Three components, one package each:
#   kordlink   the console driver
#   orvelle    the race-reader window
#   simulators talvix-sim and fenmar-sim (package clock-simulators)
include(GNUInstallDirs)

set(CLOCKS_PACKAGING_DIR ${PROJECT_SOURCE_DIR}/packaging)
set(CLOCKS_GENERATED_DIR ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${CLOCKS_GENERATED_DIR})

# Debian wants man pages and changelogs compressed without a timestamp, so
# that two builds give the same bytes.
function(clocks_gzip source destination)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${source})
  execute_process(COMMAND gzip -9nc ${source} OUTPUT_FILE ${destination} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "gzip ${source} failed")
  endif()
endfunction()

# The machine-readable copyright file each package carries, made from LICENSE.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE)
file(STRINGS ${PROJECT_SOURCE_DIR}/LICENSE licence_lines)
list(FIND licence_lines "Permission is hereby granted, free of charge, to any person obtaining a copy" terms_start)
list(SUBLIST licence_lines ${terms_start} -1 licence_terms)
set(copyright_text
  "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
  "Upstream-Name: clock drivers\n\n"
  "Files: *\nCopyright: 2026 The clock drivers authors\nLicense: Expat\n")
string(JOIN "" copyright_text ${copyright_text})
foreach(line IN LISTS licence_terms)
  if(line STREQUAL "")
    string(APPEND copyright_text " .\n")
  else()
    string(APPEND copyright_text " ${line}\n")
  endif()
endforeach()
file(WRITE ${CLOCKS_GENERATED_DIR}/copyright "${copyright_text}")

# Installs a program with its man page, copyright and changelog under the
# package's own doc folder.
function(clocks_install_program target component package)
  if(NOT TARGET ${target})
    return()
  endif()
  install(TARGETS ${target} RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT ${component})
  if(WIN32)
    return()
  endif()
  clocks_gzip(${CLOCKS_PACKAGING_DIR}/man/${target}.1 ${CLOCKS_GENERATED_DIR}/${target}.1.gz)
  install(FILES ${CLOCKS_GENERATED_DIR}/${target}.1.gz
    DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT ${component})
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  if(NOT EXISTS ${CLOCKS_GENERATED_DIR}/${package}/changelog.gz)
    set(CLOCKS_DEB_NAME ${package})
    configure_file(${CLOCKS_PACKAGING_DIR}/changelog.in ${CLOCKS_GENERATED_DIR}/${package}/changelog @ONLY)
    clocks_gzip(${CLOCKS_GENERATED_DIR}/${package}/changelog ${CLOCKS_GENERATED_DIR}/${package}/changelog.gz)
  endif()
  install(FILES ${CLOCKS_GENERATED_DIR}/copyright ${CLOCKS_GENERATED_DIR}/${package}/changelog.gz
    DESTINATION ${doc_dir} COMPONENT ${component})
endfunction()

clocks_install_program(kordlink kordlink kordlink)
clocks_install_program(orvelle orvelle orvelle)
clocks_install_program(talvix-sim simulators clock-simulators)
clocks_install_program(fenmar-sim simulators clock-simulators)

if(NOT WIN32)
  # The guide for the calling program's developer goes with both drivers.
  foreach(program IN ITEMS kordlink orvelle)
    if(TARGET ${program})
      install(FILES README.md
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${program} COMPONENT ${program})
    endif()
  endforeach()
  if(TARGET orvelle)
    install(FILES ${CLOCKS_PACKAGING_DIR}/orvelle.desktop
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/applications COMPONENT orvelle)
    install(FILES ${CLOCKS_PACKAGING_DIR}/orvelle.svg
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/icons/hicolor/scalable/apps COMPONENT orvelle)
  endif()
endif()

if(CLOCKS_BUILD_TESTS AND NOT WIN32)
  add_subdirectory(${CLOCKS_PACKAGING_DIR}/tests ${CLOCKS_GENERATED_DIR}/tests)
endif()

