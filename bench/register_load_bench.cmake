# The window's reading of its register (RegisterFile's load) against
# pugixml's parse, without the window (included from bench/CMakeLists.txt).
add_executable(register_load_bench ${CMAKE_CURRENT_LIST_DIR}/register_load_bench.cpp)
target_link_libraries(register_load_bench PRIVATE cadastro_data pugixml::pugixml)
add_dependencies(register_load_bench dsengine)
