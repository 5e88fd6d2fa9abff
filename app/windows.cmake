add_executable(veltrask WIN32 main_win32.cpp)
target_link_options(veltrask PRIVATE -municode)
target_link_libraries(veltrask PRIVATE veltrask_platform)
set_target_properties(veltrask PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR})
