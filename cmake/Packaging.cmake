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

# A text of the source tree as a package holds it, in the generated folder:
# each pair of arguments after the two paths is a text and what replaces it.
function(clocks_installed_text source target)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/${source})
  file(READ ${PROJECT_SOURCE_DIR}/${source} content)
  # By index: a text with an unmatched "[" would join the rest of a list.
  set(i 2)
  while(i LESS ARGC)
    math(EXPR j "${i} + 1")
    string(REPLACE "${ARGV${i}}" "${ARGV${j}}" content "${content}")
    math(EXPR i "${i} + 2")
  endwhile()
  file(WRITE ${CLOCKS_GENERATED_DIR}/${target} "${content}")
endfunction()

# The languages of the translated man pages: packaging/man/LANG/PAGE.1,
# installed where man -L LANG looks (share/man/LANG/man1).
set(CLOCKS_MAN_LANGUAGES pt)

# Installs a program with its man pages, copyright and changelog under the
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
  foreach(language IN LISTS CLOCKS_MAN_LANGUAGES)
    file(MAKE_DIRECTORY ${CLOCKS_GENERATED_DIR}/man/${language})
    clocks_gzip(${CLOCKS_PACKAGING_DIR}/man/${language}/${target}.1
      ${CLOCKS_GENERATED_DIR}/man/${language}/${target}.1.gz)
    install(FILES ${CLOCKS_GENERATED_DIR}/man/${language}/${target}.1.gz
      DESTINATION ${CMAKE_INSTALL_MANDIR}/${language}/man1 COMPONENT ${component})
  endforeach()
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package})
  if(NOT EXISTS ${CLOCKS_GENERATED_DIR}/${package}/changelog.gz)
    set(CLOCKS_DEB_NAME ${package})
    configure_file(${CLOCKS_PACKAGING_DIR}/changelog.in ${CLOCKS_GENERATED_DIR}/${package}/changelog @ONLY)
    clocks_gzip(${CLOCKS_GENERATED_DIR}/${package}/changelog ${CLOCKS_GENERATED_DIR}/${package}/changelog.gz)
  endif()
  install(FILES ${CLOCKS_GENERATED_DIR}/copyright ${CLOCKS_GENERATED_DIR}/${package}/changelog.gz
    DESTINATION ${doc_dir} COMPONENT ${component})
  # The messages in Portuguese, once a package, under the package's name
  # (i18n/CMakeLists.txt: a program looks for each package's).
  get_property(catalogued GLOBAL PROPERTY CLOCKS_CATALOGUED_PACKAGES)
  if(NOT package IN_LIST catalogued)
    if(NOT package IN_LIST CLOCKS_TEXT_DOMAINS)
      message(FATAL_ERROR "package ${package} is not among CLOCKS_TEXT_DOMAINS (i18n/CMakeLists.txt)")
    endif()
    install(FILES ${CLOCKS_PT_CATALOGUE} DESTINATION ${CMAKE_INSTALL_LOCALEDIR}/pt/LC_MESSAGES
      RENAME ${package}.mo COMPONENT ${component})
    set_property(GLOBAL APPEND PROPERTY CLOCKS_CATALOGUED_PACKAGES ${package})
  endif()
endfunction()

if(WIN32)
  # One zip per architecture, named for it: win32 (i686) runs on any Windows,
  # win64 (x86-64) on 64-bit Windows only.
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(CLOCKS_WIN_ARCH win32)
    set(CLOCKS_WIN_BUILD "32-bit (i686) build: it runs on 32-bit and 64-bit Windows")
    set(CLOCKS_WIN_BUILD_PT "versão de 32 bits (i686): corre no Windows de 32 e de 64 bits")
  else()
    set(CLOCKS_WIN_ARCH win64)
    set(CLOCKS_WIN_BUILD "64-bit (x86-64) build: it runs on 64-bit Windows only")
    set(CLOCKS_WIN_BUILD_PT "versão de 64 bits (x86-64): corre só no Windows de 64 bits")
  endif()
  # Windows shows these in the file's properties and in Explorer.
  enable_language(RC)
  # target:exe-name:icon:description
  foreach(program IN ITEMS
      "kordlink:kordlink:kordlink.ico:Console driver for the Talvix pigeon-racing clock"
      "orvelle_win:orvelle:orvelle.ico:Race reader for the Fenmar pigeon-racing clock"
      "clock-ports:clock-ports:clock-ports.ico:Serial port finder for the pigeon-racing clocks")
    string(REPLACE ":" ";" program "${program}")
    list(GET program 0 target)
    list(GET program 1 CLOCKS_RC_NAME)
    list(GET program 2 icon)
    list(GET program 3 CLOCKS_RC_DESCRIPTION)
    if(NOT TARGET ${target})
      continue()
    endif()
    set(CLOCKS_RC_ICON ${CLOCKS_PACKAGING_DIR}/windows/${icon})
    # The window is laid out once, at the system's DPI; text stays sharp and
    # Windows scales it on a monitor of another DPI.
    if(CLOCKS_RC_NAME STREQUAL "orvelle")
      set(CLOCKS_RC_DPI_WHY "laid out at the system's DPI")
      set(CLOCKS_RC_DPI "\n      <dpiAware xmlns=\"http://schemas.microsoft.com/SMI/2005/WindowsSettings\">true</dpiAware>")
    else()
      set(CLOCKS_RC_DPI_WHY "a console program")
      set(CLOCKS_RC_DPI "")
    endif()
    configure_file(${CLOCKS_PACKAGING_DIR}/windows/manifest.xml.in ${CLOCKS_GENERATED_DIR}/${CLOCKS_RC_NAME}.manifest
      @ONLY)
    configure_file(${CLOCKS_PACKAGING_DIR}/windows/version.rc.in ${CLOCKS_GENERATED_DIR}/${CLOCKS_RC_NAME}.rc
      @ONLY)
    target_sources(${target} PRIVATE ${CLOCKS_GENERATED_DIR}/${CLOCKS_RC_NAME}.rc)
    # Stripped at link time, so that the zip holds the very file the Wine tests run.
    target_link_options(${target} PRIVATE $<$<CONFIG:Release>:-s>)
  endforeach()
  set(CMAKE_INSTALL_BINDIR .)
  configure_file(${CLOCKS_PACKAGING_DIR}/windows/README-Windows.txt ${CLOCKS_GENERATED_DIR}/README.txt
    @ONLY NEWLINE_STYLE WIN32)
  # Its Portuguese twin, in UTF-8 with the byte order mark by which Windows 7's
  # Notepad tells UTF-8 from the ANSI code page.
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CLOCKS_PACKAGING_DIR}/windows/LEIA-ME-Windows.txt)
  file(READ ${CLOCKS_PACKAGING_DIR}/windows/LEIA-ME-Windows.txt leia_me)
  string(ASCII 239 187 191 utf8_bom)
  file(CONFIGURE OUTPUT ${CLOCKS_GENERATED_DIR}/LEIA-ME.txt CONTENT "${utf8_bom}${leia_me}"
    @ONLY NEWLINE_STYLE WIN32)
  # Texts with Windows line ends; the guide with what its links name.
  set(examples kordlink_call.py kordlink_call.c orvelle_call.py orvelle_call.c
    kordlink_call_win.py kordlink_call_win.c orvelle_call_win.c)
  set(texts LICENSE:LICENSE.txt docs/integration.md:integration.md docs/performance.md:performance.md)
  foreach(example IN LISTS examples)
    list(APPEND texts docs/examples/${example}:examples/${example})
  endforeach()
  foreach(text IN LISTS texts)
    string(REPLACE ":" ";" text ${text})
    list(GET text 0 source)
    list(GET text 1 target)
    clocks_installed_text(${source} windows/${target} "\n" "\r\n")
  endforeach()
  install(FILES ${CLOCKS_GENERATED_DIR}/README.txt ${CLOCKS_GENERATED_DIR}/LEIA-ME.txt
    ${CLOCKS_GENERATED_DIR}/windows/LICENSE.txt
    ${CLOCKS_GENERATED_DIR}/windows/integration.md ${CLOCKS_GENERATED_DIR}/windows/performance.md
    DESTINATION . COMPONENT kordlink)
  install(DIRECTORY ${CLOCKS_GENERATED_DIR}/windows/examples DESTINATION . COMPONENT kordlink)
endif()

clocks_install_program(kordlink kordlink kordlink)
clocks_install_program(orvelle orvelle orvelle)
clocks_install_program(orvelle_win orvelle orvelle)
clocks_install_program(talvix-sim simulators clock-simulators)
clocks_install_program(fenmar-sim simulators clock-simulators)
clocks_install_program(wire-log simulators clock-simulators)
if(WIN32)
  # Beside the drivers in the zip: the technician's first step on Windows.
  clocks_install_program(clock-ports kordlink kordlink)
else()
  clocks_install_program(clock-ports simulators clock-simulators)
endif()

if(NOT WIN32)
  # The guide for the calling program's developer goes with both drivers.
  # The documents lie flat in the package's doc folder, as the man pages
  # name them; their links are made to lead there, and a link to what the
  # package does not hold becomes the text of where it is.
  set(simulators_readme "`/usr/share/doc/clock-simulators/README.md`")
  set(simulators_guide "${simulators_readme} (package clock-simulators)")
  clocks_installed_text(README.md doc/README.md "[docs/" "[" "](docs/" "](" "[LICENSE](LICENSE)"
    "[copyright](copyright)" "[HACKING.md](HACKING.md)" "HACKING.md in the source tree"
    "[sim/README.md](sim/README.md)" "${simulators_guide}")
  clocks_installed_text(docs/technicians.md doc/technicians.md "](../README.md" "](README.md"
    "[sim/README.md](../sim/README.md)" "${simulators_guide}")
  clocks_installed_text(docs/tecnicos.md doc/tecnicos.md "](../README.md" "](README.md"
    "[sim/README.md](../sim/README.md)"
    "${simulators_readme} (pacote clock-simulators)")
  foreach(program IN ITEMS kordlink orvelle)
    if(TARGET ${program})
      install(FILES ${CLOCKS_GENERATED_DIR}/doc/README.md ${CLOCKS_GENERATED_DIR}/doc/technicians.md
        ${CLOCKS_GENERATED_DIR}/doc/tecnicos.md
        docs/integration.md docs/performance.md docs/orvelle-window.png docs/orvelle-window-wine.png
        DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${program} COMPONENT ${program})
      # The guide shows both programs' examples side by side.
      install(DIRECTORY docs/examples DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${program}
        COMPONENT ${program})
    endif()
  endforeach()
  # The simulators' guides and the sample scenarios their man pages name.
  if(TARGET talvix-sim)
    clocks_installed_text(sim/fenmar/README.md doc/fenmar/README.md
      "[`orvelle/tests/driver/drive_window.cpp`](../../orvelle/tests/driver/drive_window.cpp)"
      "`orvelle/tests/driver/drive_window.cpp` in the source tree")
    install(FILES sim/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/clock-simulators
      COMPONENT simulators)
    install(FILES sim/talvix/README.md DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/clock-simulators/talvix
      COMPONENT simulators)
    install(FILES ${CLOCKS_GENERATED_DIR}/doc/fenmar/README.md
      DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/clock-simulators/fenmar COMPONENT simulators)
    foreach(kind IN ITEMS talvix fenmar)
      file(GLOB scenarios ${PROJECT_SOURCE_DIR}/sim/${kind}/scenarios/*.scn)
      install(FILES ${scenarios} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/clock-simulators/scenarios/${kind}
        COMPONENT simulators)
    endforeach()
  endif()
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

# Packages. Linux: one .deb per component; Windows: one zip per architecture.
set(CPACK_PACKAGE_NAME clockdrivers)
set(CPACK_PACKAGE_VENDOR "The clock drivers authors")
set(CPACK_PACKAGE_CONTACT "The clock drivers authors <clockdrivers@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_DIRECTORY ${PROJECT_BINARY_DIR}/packages)
set(CPACK_STRIP_FILES ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES OFF)
  set(CPACK_PACKAGE_FILE_NAME clock-drivers-${PROJECT_VERSION}-${CLOCKS_WIN_ARCH})
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEB_COMPONENT_INSTALL ON)
  set(CPACK_COMPONENTS_ALL kordlink simulators)
  if(TARGET orvelle)
    list(APPEND CPACK_COMPONENTS_ALL orvelle)
  endif()
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  set(CPACK_DEBIAN_PACKAGE_RELEASE "")

  set(CPACK_DEBIAN_KORDLINK_PACKAGE_NAME kordlink)
  set(CPACK_DEBIAN_KORDLINK_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_KORDLINK_DESCRIPTION
    "console driver for the Talvix pigeon-racing clock\n"
    "kordlink runs one command per process against a Talvix clock on a serial\n"
    "line: it downloads the status, the fancier data, the rings, the flights,\n"
    "the clocked pigeons, the history and the serial block into an output file,\n"
    "uploads fancier data and rings from an input file, and lists the rings the\n"
    "clock reads at its antenna. A racing-management program starts it and\n"
    "learns the outcome from the exit status and the output file.")

  set(CPACK_DEBIAN_ORVELLE_PACKAGE_NAME orvelle)
  set(CPACK_DEBIAN_ORVELLE_PACKAGE_SECTION comm)
  set(CPACK_DEBIAN_ORVELLE_DESCRIPTION
    "race reader window for the Fenmar pigeon-racing clock\n"
    "orvelle is a one-window program that a racing-management program starts\n"
    "with a start argument naming the serial port, the pause per record and\n"
    "the output folder. When the user presses Ler Prova, it reads the race\n"
    "records out of the clock into FEN4X.TXT and ends by itself.")

  set(CPACK_DEBIAN_SIMULATORS_PACKAGE_NAME clock-simulators)
  set(CPACK_DEBIAN_SIMULATORS_PACKAGE_SECTION devel)
  set(CPACK_DEBIAN_SIMULATORS_DESCRIPTION
    "simulated Talvix and Fenmar clocks on pseudo-terminals, and a port finder\n"
    "talvix-sim and fenmar-sim play the clocks that kordlink and orvelle talk\n"
    "to, on a new pseudo-terminal each, with scripted answers and faults. They\n"
    "let the developer of a racing-management program test the calls to the\n"
    "drivers without a clock. clock-ports lists the machine's serial ports with\n"
    "their stable names, who may open each and who holds it, and on request\n"
    "finds the port a Talvix clock answers on.")
  foreach(description KORDLINK ORVELLE SIMULATORS)
    string(JOIN "" CPACK_DEBIAN_${description}_DESCRIPTION ${CPACK_DEBIAN_${description}_DESCRIPTION})
  endforeach()
endif()

include(CPack)
