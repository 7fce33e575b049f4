# The engine alone on a register file: its memory after each first use, and
# the time of an ordering and of a post (included from bench/CMakeLists.txt).
add_executable(engine_memory ${CMAKE_CURRENT_LIST_DIR}/engine_memory.cpp)
target_link_libraries(engine_memory PRIVATE dsengine)
