# The Linux window's tests: the real window on Qt's offscreen platform, driven by
# pointer events.
find_package(Qt6 REQUIRED COMPONENTS Test)

add_executable(veltrask_forms_qt_tests ui/forms_qt_test.cpp)
target_link_libraries(veltrask_forms_qt_tests PRIVATE
  veltrask_forms_qt veltrask_test_support Qt6::Test GTest::gtest)
gtest_discover_tests(veltrask_forms_qt_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  PROPERTIES ENVIRONMENT QT_QPA_PLATFORM=offscreen)

# The command line, started from a shell with no display.
include(${CMAKE_CURRENT_LIST_DIR}/e2e/cli.cmake)
