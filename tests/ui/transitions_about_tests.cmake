# Tests of the window transitions and the About window; included by the ui tests.
add_executable(transitions_test ${CMAKE_CURRENT_LIST_DIR}/transitions_test.cpp)
target_link_libraries(transitions_test PRIVATE sievix_ui sievix_platform_fake GTest::gtest_main)
gtest_discover_tests(transitions_test)
