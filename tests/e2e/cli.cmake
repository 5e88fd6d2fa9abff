# The command line of the real program, started from a shell (tests/e2e/cli_e2e.py):
# the Linux tool with no display, veltrask.exe under Wine. On Windows it sets the
# game's registry value in the prefix the run shares (lock veltrask_install_dir).
set(VELTRASK_TEST_PYTHON /usr/bin/python3 CACHE FILEPATH "Python 3 for the test drivers")
if(WIN32)
  set(cli_platform windows)
else()
  set(cli_platform linux)
endif()
add_test(NAME e2e_command_line
  COMMAND ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/cli_e2e.py --platform ${cli_platform}
          --exe $<TARGET_FILE:veltrask> --work ${CMAKE_BINARY_DIR}/cli-e2e)
set_tests_properties(e2e_command_line PROPERTIES TIMEOUT 180)
if(WIN32)
  set_tests_properties(e2e_command_line PROPERTIES RESOURCE_LOCK veltrask_install_dir)
endif()
