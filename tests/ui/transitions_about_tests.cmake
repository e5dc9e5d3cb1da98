# Tests of the window transitions and the About window; included by the ui tests.
add_executable(transitions_test ${CMAKE_CURRENT_LIST_DIR}/transitions_test.cpp)
target_link_libraries(transitions_test PRIVATE sievix_ui sievix_platform_fake GTest::gtest_main)
gtest_discover_tests(transitions_test)

add_executable(about_window_test ${CMAKE_CURRENT_LIST_DIR}/about_window_test.cpp)
target_link_libraries(about_window_test PRIVATE sievix_ui sievix_platform_fake Qt6::Test
  GTest::gtest)
gtest_discover_tests(about_window_test
  PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen"
  DISCOVERY_TIMEOUT 30)
# Once the pictures are part of the library, prove that they reach the window.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/ui/pictures.qrc)
  target_compile_definitions(about_window_test PRIVATE SIEVIX_HAVE_PICTURES=1)
endif()
