# Faults injected into the real programs, on both builds (the Windows one under
# Wine): the fault table (fault_table_test.cpp) runs the apply command on the
# real disk with missing, read-only and open files, a read-only folder, a disk
# that fills up and every kind of registry value; the kill test (kill_test.py)
# kills apply_runner at random moments during 64 MiB copies, and runs two at
# once on one folder (--overlap).
set(reliability_dir ${CMAKE_CURRENT_LIST_DIR})
set(VELTRASK_TEST_PYTHON /usr/bin/python3 CACHE FILEPATH "Python 3 for the test drivers")

if(WIN32)
  set(fault_env ${reliability_dir}/fault_env_win32.cpp)
else()
  set(fault_env ${reliability_dir}/fault_env_posix.cpp)
endif()
add_executable(veltrask_reliability_tests ${reliability_dir}/fault_table_test.cpp ${fault_env})
target_link_libraries(veltrask_reliability_tests PRIVATE veltrask_test_support veltrask_test_main)

# Linux: the system's calls failed from inside the test program
# (fault_calls.h: a failed flush, listing, stat, link or write), on the real
# disk.
if(NOT WIN32)
  add_executable(veltrask_fault_calls_tests ${reliability_dir}/fault_calls_test.cpp
                 ${reliability_dir}/fault_calls_posix.cpp)
  target_link_libraries(veltrask_fault_calls_tests PRIVATE veltrask_test_support
                        veltrask_test_main ${CMAKE_DL_LIBS})
  gtest_discover_tests(veltrask_fault_calls_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60)
endif()

# A read-only bind mount and a 2 MiB tmpfs, made as root (mounts.sh says why
# not, otherwise, and the tests that need them skip).
set(fault_mounts ${CMAKE_BINARY_DIR}/fault-mounts)
add_test(NAME reliability_mounts_setup
  COMMAND ${reliability_dir}/mounts.sh setup ${fault_mounts})
add_test(NAME reliability_mounts_cleanup
  COMMAND ${reliability_dir}/mounts.sh cleanup ${fault_mounts})
set_tests_properties(reliability_mounts_setup PROPERTIES FIXTURES_SETUP fault_mounts)
set_tests_properties(reliability_mounts_cleanup PROPERTIES FIXTURES_CLEANUP fault_mounts)

# The registry cases write the game's value. On Windows that is the real
# registry of the Wine prefix the run shares, where the e2e tests set the same
# value: they must not run at once (the e2e tests need this lock too).
if(WIN32)
  set(install_dir_lock RESOURCE_LOCK veltrask_install_dir)
else()
  set(install_dir_lock)
endif()
gtest_discover_tests(veltrask_reliability_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  TEST_FILTER "-FaultTable.RegistryValues"
  PROPERTIES FIXTURES_REQUIRED fault_mounts ENVIRONMENT "VELTRASK_FAULT_MOUNTS=${fault_mounts}")
gtest_discover_tests(veltrask_reliability_tests DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
  TEST_FILTER "FaultTable.RegistryValues"
  PROPERTIES ${install_dir_lock})

# The runner the kill test starts: the apply command, on the real registry and
# file system, with the option from its command line.
add_executable(apply_runner ${reliability_dir}/apply_runner.cpp)
target_link_libraries(apply_runner PRIVATE veltrask_platform)
if(WIN32)
  set(kill_platform windows)
  set(runner_command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:apply_runner>)
else()
  set(kill_platform linux)
  set(runner_command $<TARGET_FILE:apply_runner>)
endif()
add_test(NAME reliability_kill
  COMMAND ${VELTRASK_TEST_PYTHON} ${reliability_dir}/kill_test.py --platform ${kill_platform}
          --work ${CMAKE_BINARY_DIR}/kill-test --kills 30 --budget 50 -- ${runner_command})
set_tests_properties(reliability_kill PROPERTIES TIMEOUT 180 ${install_dir_lock})

# Two runs at once on one game folder: two first runs with the second killed,
# then two installs; every file whole, and the lock's order kept.
add_test(NAME reliability_overlap
  COMMAND ${VELTRASK_TEST_PYTHON} ${reliability_dir}/kill_test.py --platform ${kill_platform}
          --work ${CMAKE_BINARY_DIR}/overlap-test --overlap --rounds 80 --budget 40
          -- ${runner_command})
set_tests_properties(reliability_overlap PROPERTIES TIMEOUT 180 ${install_dir_lock})

# A power cut right after each of three runs of the real program (a first run,
# a later one, the original back) on an ext4 disk of its own: the disk as it
# was the moment the run ended holds what it said it did. Root only (a loop
# device); skipped otherwise.
if(WIN32)
  set(power_cut_command ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:veltrask>)
else()
  set(power_cut_command $<TARGET_FILE:veltrask>)
endif()
add_test(NAME reliability_power_cut
  COMMAND ${VELTRASK_TEST_PYTHON} ${reliability_dir}/power_cut.py --platform ${kill_platform}
          --work ${CMAKE_BINARY_DIR}/power-cut-test -- ${power_cut_command})
set_tests_properties(reliability_power_cut PROPERTIES TIMEOUT 180 SKIP_RETURN_CODE 77)
