# The fuzz targets built as ordinary test programs of this build (with its
# sanitizers, no libFuzzer): each runs every input of its seed corpus and its
# earlier findings once (fuzz_replay.<name>). The timed fuzzing is
# scripts/fuzz.sh's, in a clang build of its own.
set(fuzz_dir ${PROJECT_SOURCE_DIR}/fuzz)
# target:libraries:include folders
foreach(target IN ITEMS
    "clock_side:kordlink_files:kordlink/tests,testkit"
    "input_files:kordlink_files:kordlink/tests,testkit"
    "race_read:orvelle_core:orvelle/tests"
    "start_and_hex:orvelle_core:orvelle/tests"
    "wire_log:sim_common,wirelog:"
    "scenarios:talvix_engine,fenmar_clock,sim_common:")
  string(REPLACE ":" ";" target "${target}")
  list(GET target 0 name)
  list(GET target 1 libraries)
  list(GET target 2 folders)
  string(REPLACE "," ";" libraries "${libraries}")
  string(REPLACE "," ";" folders "${folders}")
  list(TRANSFORM folders PREPEND ${PROJECT_SOURCE_DIR}/)
  add_executable(fuzz_replay_${name} ${fuzz_dir}/fuzz_${name}.cpp ${fuzz_dir}/replay_main.cpp)
  target_include_directories(fuzz_replay_${name} PRIVATE ${fuzz_dir} ${folders})
  target_link_libraries(fuzz_replay_${name} PRIVATE ${libraries})
  set(inputs ${fuzz_dir}/corpus/${name})
  if(EXISTS ${fuzz_dir}/regressions/${name})
    list(APPEND inputs ${fuzz_dir}/regressions/${name})
  endif()
  add_test(NAME fuzz_replay.${name} COMMAND fuzz_replay_${name} ${inputs})
  set_tests_properties(fuzz_replay.${name} PROPERTIES LABELS fuzz TIMEOUT 300)
endforeach()
