# Filter and ordering of the engine against SQLite (included from
# bench/CMakeLists.txt). The client names come from the data generator.
pkg_check_modules(SQLITE3 REQUIRED IMPORTED_TARGET sqlite3)
add_executable(engine_bench
  ${CMAKE_CURRENT_LIST_DIR}/engine_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datagen/ClientNames.cpp)
target_include_directories(engine_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/datagen)
target_link_libraries(engine_bench PRIVATE dsengine_static benchmark::benchmark PkgConfig::SQLITE3)
