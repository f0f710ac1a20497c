# Fuzz targets (tests/fuzz/targets). The normal test program replays their
# seeds and found inputs; with -DBRAMBLETON_LIBFUZZER=ON (clang only; see
# scripts/fuzz.sh) each target is also a coverage-guided libFuzzer program.
if(TARGET tests_fuzz)
  target_sources(tests_fuzz PRIVATE ${CMAKE_SOURCE_DIR}/tests/fuzz/targets/FuzzTargets.cpp)
endif()
if(BRAMBLETON_LIBFUZZER)
  foreach(target scene prefab replay settings record language picture sound mesh clip controller material
                 physic_material mixer_snapshot achievements news_text)
    add_executable(fuzz_${target} ${CMAKE_SOURCE_DIR}/tests/fuzz/targets/FuzzTargets.cpp
                                  ${CMAKE_SOURCE_DIR}/tests/fuzz/targets/LibFuzzerMain.cpp)
    target_compile_definitions(fuzz_${target} PRIVATE BT_FUZZ_TARGET="${target}")
    target_link_libraries(fuzz_${target} PRIVATE ${BRAMBLETON_LIBS})
    target_link_options(fuzz_${target} PRIVATE -fsanitize=fuzzer)
    set_target_properties(fuzz_${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/fuzz)
  endforeach()
endif()
