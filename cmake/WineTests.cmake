# The Wine tests of the Windows programs: each program's run.sh, once for
# each cross build, against the simulators of this (native) build.
option(CLOCKS_WINE_TESTS "Run kordlink.exe and orvelle.exe under Wine (needs the cross builds)" OFF)
set(CLOCKS_WIN_BUILD_DIR ${PROJECT_SOURCE_DIR}/build-win CACHE PATH
    "The 64-bit cross build that holds bin/kordlink.exe and bin/orvelle.exe")
set(CLOCKS_WIN32_BUILD_DIR ${PROJECT_SOURCE_DIR}/build-win32 CACHE PATH
    "The 32-bit cross build; empty: the Wine tests run the 64-bit programs only")

# clocks_add_wine_tests(NAME [SHARDS N] [PROPERTY VALUE...]): NAME runs the
# current folder's run.sh with the 64-bit build, NAME_i686 with the 32-bit
# one; a GoogleTest runner may be cut into N shards (NAME_1of3...) that run
# side by side, each in a Wine prefix and on a display of its own. They mostly wait on the clocks'
# pauses: a few per cent of a core each.
function(clocks_add_wine_tests name)
  if(NOT CLOCKS_WINE_TESTS)
    return()
  endif()
  cmake_parse_arguments(PARSE_ARGV 1 wine "" "SHARDS" "")
  if(NOT wine_SHARDS)
    set(wine_SHARDS 1)
  endif()
  set(runs ${name} ${CLOCKS_WIN_BUILD_DIR})
  if(CLOCKS_WIN32_BUILD_DIR)
    list(APPEND runs ${name}_i686 ${CLOCKS_WIN32_BUILD_DIR})
  endif()
  math(EXPR last "${wine_SHARDS} - 1")
  while(runs)
    list(POP_FRONT runs test dir)
    foreach(shard RANGE ${last})
      math(EXPR number "${shard} + 1")
      set(shard_test ${test})
      if(wine_SHARDS GREATER 1)
        set(shard_test ${test}_${number}of${wine_SHARDS})
      endif()
      add_test(NAME ${shard_test} COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/run.sh ${CMAKE_BINARY_DIR} ${dir})
      # COST: the longest tests start first, also where ctest has no timings yet.
      set_tests_properties(${shard_test} PROPERTIES LABELS wine COST 300
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${wine_SHARDS};GTEST_SHARD_INDEX=${shard}" ${wine_UNPARSED_ARGUMENTS})
    endforeach()
  endwhile()
endfunction()
