# Packet reading and rendering (included from bench/CMakeLists.txt). The
# client names come from the benchmark data generator's sources.
find_package(benchmark REQUIRED)
add_executable(packet_bench
  ${CMAKE_CURRENT_LIST_DIR}/packet_bench.cpp
  ${CMAKE_CURRENT_LIST_DIR}/datagen/ClientNames.cpp)
target_include_directories(packet_bench PRIVATE ${CMAKE_CURRENT_LIST_DIR}/datagen)
target_link_libraries(packet_bench PRIVATE dsengine_static benchmark::benchmark)
