# The command line of the real program, started from a shell (tests/e2e/cli_e2e.py):
# the Linux tool with no display, veltrask.exe under Wine. On Windows it sets the
# game's registry value in the prefix the run shares (lock veltrask_install_dir).
set(VELTRASK_TEST_PYTHON /usr/bin/python3 CACHE FILEPATH "Python 3 for the test drivers")
# Started as a shortcut starts it, it shows a message box: on the run's one Wine
# desktop (lock veltrask_wine_desktop), read with e2e_probe.
if(WIN32)
  set(cli_args --platform windows --probe $<TARGET_FILE:e2e_probe>)
else()
  set(cli_args --platform linux)
endif()
add_test(NAME e2e_command_line
  COMMAND ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_LIST_DIR}/cli_e2e.py ${cli_args}
          --exe $<TARGET_FILE:veltrask> --work ${CMAKE_BINARY_DIR}/cli-e2e)
set_tests_properties(e2e_command_line PROPERTIES TIMEOUT 180)
if(WIN32)
  set_tests_properties(e2e_command_line PROPERTIES
    RESOURCE_LOCK "veltrask_wine_desktop;veltrask_install_dir")
endif()
