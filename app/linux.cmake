add_executable(veltrask main_posix.cpp)
target_link_libraries(veltrask PRIVATE veltrask_platform)
set_target_properties(veltrask PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
