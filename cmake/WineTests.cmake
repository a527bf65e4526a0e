# The Wine tests of the Windows programs: each program's run.sh, once for
# each cross build, against the simulators of this (native) build.
option(CLOCKS_WINE_TESTS "Run kordlink.exe and orvelle.exe under Wine (needs the cross builds)" OFF)
set(CLOCKS_WIN_BUILD_DIR ${PROJECT_SOURCE_DIR}/build-win CACHE PATH
    "The 64-bit cross build that holds bin/kordlink.exe and bin/orvelle.exe")
set(CLOCKS_WIN32_BUILD_DIR ${PROJECT_SOURCE_DIR}/build-win32 CACHE PATH
    "The 32-bit cross build; empty: the Wine tests run the 64-bit programs only")

# clocks_add_wine_tests(NAME [PROPERTY VALUE...]): NAME runs the current
# folder's run.sh with the 64-bit build, NAME_i686 with the 32-bit one.
# Wine's start-up and the byte timing on the wire want the machine to
# themselves.
function(clocks_add_wine_tests name)
  if(NOT CLOCKS_WINE_TESTS)
    return()
  endif()
  set(runs ${name} ${CLOCKS_WIN_BUILD_DIR})
  if(CLOCKS_WIN32_BUILD_DIR)
    list(APPEND runs ${name}_i686 ${CLOCKS_WIN32_BUILD_DIR})
  endif()
  while(runs)
    list(POP_FRONT runs test dir)
    add_test(NAME ${test} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run.sh ${CMAKE_BINARY_DIR} ${dir})
    set_tests_properties(${test} PROPERTIES RUN_SERIAL TRUE LABELS wine ${ARGN})
  endwhile()
endfunction()
