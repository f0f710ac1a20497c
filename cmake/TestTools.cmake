# Small programs the tests drive as separate processes.
if(BRAMBLETON_TESTS)
  add_executable(save_writer ${CMAKE_SOURCE_DIR}/tests/tools/SaveWriter.cpp)
  target_link_libraries(save_writer PRIVATE ${BRAMBLETON_LIBS})
  set_target_properties(save_writer PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
endif()
