# The client table over the engine, against the engine's C interface called
# directly in the same run (included from bench/CMakeLists.txt).
add_executable(data_bench
  ${CMAKE_CURRENT_LIST_DIR}/data_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datagen/ClientNames.cpp)
target_include_directories(data_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/datagen)
target_link_libraries(data_bench PRIVATE cadastro_data benchmark::benchmark)
add_dependencies(data_bench dsengine)
