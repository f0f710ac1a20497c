# The optional online leaderboard (services/): a small HTTP service on
# cpp-httplib with its scores in SQLite, built and installed with the game.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
# The schema lives in one SQL file; the store gets it as a string at build time.
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/services/schema.sql)
file(READ ${CMAKE_SOURCE_DIR}/services/schema.sql services_schema)
file(WRITE ${CMAKE_BINARY_DIR}/generated/services_schema.inc "R\"sql(${services_schema})sql\"\n")
add_library(brambleton_services_core OBJECT
  ${CMAKE_SOURCE_DIR}/services/ScoreService.cpp ${CMAKE_SOURCE_DIR}/services/SqliteScoreStore.cpp)
target_include_directories(brambleton_services_core PUBLIC ${CMAKE_SOURCE_DIR} PRIVATE ${CMAKE_BINARY_DIR}/generated)
target_compile_options(brambleton_services_core PRIVATE ${BRAMBLETON_WARNINGS})
target_link_libraries(brambleton_services_core PUBLIC PkgConfig::HTTPLIB PkgConfig::SQLITE3 nlohmann_json::nlohmann_json
  Threads::Threads)
add_executable(brambleton-services ${CMAKE_SOURCE_DIR}/services/main.cpp)
target_compile_options(brambleton-services PRIVATE ${BRAMBLETON_WARNINGS})
target_link_libraries(brambleton-services PRIVATE brambleton_services_core)
set_target_properties(brambleton-services PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
install(TARGETS brambleton-services RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
if(TARGET tests_io)
  target_link_libraries(tests_io PRIVATE brambleton_services_core)
endif()
