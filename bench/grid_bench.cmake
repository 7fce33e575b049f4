# The data-aware grid over a million rows against the same grid over four,
# in one run (included from bench/CMakeLists.txt).
if(CADASTRO_GUI)
  add_executable(grid_bench ${CMAKE_CURRENT_LIST_DIR}/grid_bench.cpp)
  target_link_libraries(grid_bench PRIVATE cadastro_forms Qt6::Test benchmark::benchmark)
  add_dependencies(grid_bench dsengine)
endif()
