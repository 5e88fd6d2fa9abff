# The Windows window's tests: the real veltrask.exe under Wine on a virtual X
# display, driven with real pointer input (tests/e2e/e2e_win32.py), and the
# resources the exe carries (tests/e2e/check_exe_win32.py).

# Reads what X does not show of the program's windows: a message box's text,
# the minimised state.
add_executable(e2e_probe e2e/probe_win32.cpp)
target_link_options(e2e_probe PRIVATE -municode)
target_link_libraries(e2e_probe PRIVATE veltrask_platform oleacc ole32 oleaut32)

# Debian's interpreter: it has Pillow (python3-pil).
set(VELTRASK_TEST_PYTHON /usr/bin/python3 CACHE FILEPATH "Python 3 with Pillow, for the e2e tests")

add_test(NAME exe_resources
  COMMAND ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/check_exe_win32.py
          $<TARGET_FILE:veltrask> ${VELTRASK_ASSETS_DIR} ${CMAKE_OBJDUMP} ${VELTRASK_PICTURES})

# The tests that drive the program on the prefix's one Wine desktop and set its
# one "Install Dir" value: never two at once, each given 180 s.
function(veltrask_desktop_tests)
  set_tests_properties(${ARGN} PROPERTIES
    RESOURCE_LOCK "veltrask_wine_desktop;veltrask_install_dir"
    TIMEOUT 180)
endfunction()

# Two groups, each on a display of its own. They share the prefix's one "Install
# Dir" value and its one Wine desktop process, so they never run at once.
set(e2e_command ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_win32.py
  --exe $<TARGET_FILE:veltrask> --probe $<TARGET_FILE:e2e_probe> --assets ${VELTRASK_ASSETS_DIR})
add_test(NAME e2e_window
  COMMAND ${e2e_command} --screenshot ${CMAKE_BINARY_DIR}/screenshot.png
          look hover drag tab minimize)
add_test(NAME e2e_apply
  COMMAND ${e2e_command} apply keyboard keyboard_apply close no_selection not_found locked)
veltrask_desktop_tests(e2e_window e2e_apply)

# The restart as administrator (tests/e2e/elevation_e2e_win32.py): a game on a
# read-only mount, the program started with a limited token by e2e_limited.
add_executable(e2e_limited e2e/limited_win32.cpp)
target_link_options(e2e_limited PRIVATE -municode)
target_link_libraries(e2e_limited PRIVATE veltrask_platform)
add_test(NAME e2e_elevation
  COMMAND ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/elevation_e2e_win32.py
          --exe $<TARGET_FILE:veltrask> --probe $<TARGET_FILE:e2e_probe>
          --limited $<TARGET_FILE:e2e_limited> --assets ${VELTRASK_ASSETS_DIR}
          --mounts ${CMAKE_BINARY_DIR}/elevation-mounts)
veltrask_desktop_tests(e2e_elevation)
set_tests_properties(e2e_elevation PROPERTIES SKIP_RETURN_CODE 77)

# The exe built with a background picture larger than the stored layout
# (ui/large_bg/bg.jpg): windres finds that folder's bg.jpg first.
veltrask_picture_folder(${CMAKE_CURRENT_BINARY_DIR}/large_bg ${CMAKE_CURRENT_SOURCE_DIR}/ui/large_bg)
add_executable(veltrask_large_bg WIN32 ${PROJECT_SOURCE_DIR}/app/main_win32.cpp
  ${PROJECT_SOURCE_DIR}/app/veltrask.rc)
add_dependencies(veltrask_large_bg veltrask)  # for the icon resources it writes
target_include_directories(veltrask_large_bg PRIVATE
  $<$<COMPILE_LANGUAGE:RC>:${CMAKE_CURRENT_BINARY_DIR}/large_bg>
  $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/app>
  $<$<COMPILE_LANGUAGE:RC>:${PROJECT_BINARY_DIR}/app>
  $<$<COMPILE_LANGUAGE:RC>:${PROJECT_BINARY_DIR}/generated/assets>)
target_link_options(veltrask_large_bg PRIVATE -municode)
target_link_libraries(veltrask_large_bg PRIVATE veltrask_forms_win32)
add_test(NAME e2e_large_bg
  COMMAND ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/e2e_win32.py
          --exe $<TARGET_FILE:veltrask_large_bg> --probe $<TARGET_FILE:e2e_probe>
          --assets ${CMAKE_CURRENT_BINARY_DIR}/large_bg large_bg)
veltrask_desktop_tests(e2e_large_bg)

# The exe finding the game without "Install Dir": beside the exe, in the folder
# picker, then as it was kept; and a game without NextGenSky.BIN. Then without
# the game's key, through an Uninstall entry, a Start-menu shortcut (made by
# e2e_make_shortcut) and past a 2012-style install. It clears "Install Dir" and
# the kept folder, and removes the entries and shortcuts it makes.
add_executable(e2e_make_shortcut e2e/make_shortcut_win32.cpp)
target_link_options(e2e_make_shortcut PRIVATE -municode)
target_link_libraries(e2e_make_shortcut PRIVATE veltrask_platform)
add_test(NAME e2e_locator
  COMMAND ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/locator_win32.py
          --exe $<TARGET_FILE:veltrask> --probe $<TARGET_FILE:e2e_probe> --assets ${VELTRASK_ASSETS_DIR}
          --make-shortcut $<TARGET_FILE:e2e_make_shortcut>
          in_game_folder remembered no_sky uninstall_entry user_uninstall_entry
          repack_uninstall_entry user_game_key electronic_arts_key start_menu
          user_start_menu not_the_2012_game long_choice dialogs busy)
veltrask_desktop_tests(e2e_locator)

# The window and every dialog at 96, 120, 144 and 192 dots per inch on a
# 1280x800 screen: in a prefix, a display and a wineserver of its own, made
# from the suite's prefix.
add_test(NAME e2e_screens_win32
  COMMAND ${VELTRASK_TEST_PYTHON} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/screens_win32.py
          --exe $<TARGET_FILE:veltrask> --probe $<TARGET_FILE:e2e_probe> --assets ${VELTRASK_ASSETS_DIR}
          --prefix ${CMAKE_BINARY_DIR}/screens-prefix)
set_tests_properties(e2e_screens_win32 PROPERTIES TIMEOUT 300)

# The command line, started from a shell.
include(${CMAKE_CURRENT_LIST_DIR}/e2e/cli.cmake)

# The window itself: the real Win32Window in a test program that carries the
# exe's resources (pictures, icon, manifest), driven by mouse messages. Its
# windows are on the suite's display, where the e2e tests look for theirs.
add_executable(veltrask_forms_win32_tests ui/forms_win32_test.cpp
  ${PROJECT_SOURCE_DIR}/app/veltrask.rc)
add_dependencies(veltrask_forms_win32_tests veltrask)  # for the icon resources it writes
target_include_directories(veltrask_forms_win32_tests PRIVATE
  $<$<COMPILE_LANGUAGE:RC>:${PROJECT_SOURCE_DIR}/app>
  $<$<COMPILE_LANGUAGE:RC>:${PROJECT_BINARY_DIR}/app>
  $<$<COMPILE_LANGUAGE:RC>:${PROJECT_BINARY_DIR}/generated/assets>
  $<$<COMPILE_LANGUAGE:RC>:${VELTRASK_ASSETS_DIR}>)
target_link_libraries(veltrask_forms_win32_tests PRIVATE
  veltrask_forms_win32 veltrask_test_support veltrask_test_main)
gtest_discover_tests(veltrask_forms_win32_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES RESOURCE_LOCK veltrask_wine_desktop)
