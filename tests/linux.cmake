# The Linux window's tests: the real window on Qt's offscreen platform, driven by
# pointer events.
find_package(Qt6 REQUIRED COMPONENTS Widgets Test)

add_executable(veltrask_forms_qt_tests ui/forms_qt_test.cpp)
target_link_libraries(veltrask_forms_qt_tests PRIVATE
  veltrask_forms_qt veltrask_test_support Qt6::Test GTest::gtest)
gtest_discover_tests(veltrask_forms_qt_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)
# On the xcb platform and the suite's display ($DISPLAY): the window manager's
# hints, and the drag table with real pointer input (xdotool).
add_test(NAME forms_qt_x11 COMMAND veltrask_forms_qt_tests
  --gtest_filter=*WindowManagerHintsOnX11:*ADragMovesTheWindowOnlyWhenThePressBeganOnTheBackground)
set_tests_properties(forms_qt_x11 PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=xcb
  SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
# The rendered frame, for tools/side_by_side.py.
target_compile_definitions(veltrask_forms_qt_tests PRIVATE
  VELTRASK_SCREENSHOT="${CMAKE_BINARY_DIR}/screenshot.png")

# The window built with a background picture larger than the stored layout.
veltrask_picture_folder(${CMAKE_CURRENT_BINARY_DIR}/large_bg ${CMAKE_CURRENT_SOURCE_DIR}/ui/large_bg)
veltrask_write_picture_resources(${CMAKE_CURRENT_BINARY_DIR}/large_bg
  ${CMAKE_CURRENT_BINARY_DIR}/large_bg)
add_library(veltrask_forms_qt_large_bg STATIC ${VELTRASK_FORMS_QT_SOURCES}
  ${PROJECT_SOURCE_DIR}/ui/first_paint_none.cpp ${CMAKE_CURRENT_BINARY_DIR}/large_bg/assets.qrc)
set_target_properties(veltrask_forms_qt_large_bg PROPERTIES AUTORCC ON)
target_link_libraries(veltrask_forms_qt_large_bg PUBLIC veltrask_core Qt6::Widgets xcb)
add_executable(veltrask_forms_qt_large_bg_tests ui/forms_qt_large_bg_test.cpp)
target_link_libraries(veltrask_forms_qt_large_bg_tests PRIVATE
  veltrask_forms_qt_large_bg veltrask_test_support Qt6::Test GTest::gtest)
gtest_discover_tests(veltrask_forms_qt_large_bg_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The real Linux tool finding the game in a fixture home's launcher prefixes, on
# a virtual X display of its own, driven with xdotool.
add_test(NAME e2e_locator_linux
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/locator_linux.py
          --tool $<TARGET_FILE:veltrask>)
set_tests_properties(e2e_locator_linux PROPERTIES TIMEOUT 180)

# The window dragged by its background under KWin, Mutter, Xfwm and Openbox,
# each on a virtual X display of its own.
add_test(NAME e2e_window_managers
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/window_managers_linux.py
          --tool $<TARGET_FILE:veltrask> --assets ${VELTRASK_ASSETS_DIR})
set_tests_properties(e2e_window_managers PROPERTIES TIMEOUT 180)

# The window and every dialog on a 1280x800 screen at scale 1, 1.5 and 2 and
# at Xft.dpi 192: on the screen, fitted, captions whole.
add_test(NAME e2e_screens_linux
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/screens_linux.py
          --tool $<TARGET_FILE:veltrask>)
set_tests_properties(e2e_screens_linux PROPERTIES TIMEOUT 180)

# The command line, started from a shell with no display.
include(${CMAKE_CURRENT_LIST_DIR}/e2e/cli.cmake)

# A command run maps no Qt and no ICU library, the window does (the loader's
# own list of what each run maps).
add_test(NAME e2e_command_libraries
  COMMAND /usr/bin/python3 ${CMAKE_CURRENT_SOURCE_DIR}/e2e/command_libraries_linux.py
          --tool $<TARGET_FILE:veltrask> --work ${CMAKE_BINARY_DIR}/command-libraries)
set_tests_properties(e2e_command_libraries PROPERTIES TIMEOUT 120)
