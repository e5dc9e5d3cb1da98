# Tests of the main window and its suggested output name; included by the ui tests.
add_executable(main_window_test
  ${CMAKE_CURRENT_LIST_DIR}/test_main.cpp
  ${CMAKE_CURRENT_LIST_DIR}/output_name_test.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window_test.cpp
)
target_link_libraries(main_window_test PRIVATE sievix_ui sievix_platform_fake Qt6::Test GTest::gtest)
gtest_discover_tests(main_window_test PROPERTIES ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
# Once the pictures are compiled in, prove that the icon reaches the window.
if(EXISTS ${CMAKE_SOURCE_DIR}/src/ui/pictures.qrc)
  target_compile_definitions(main_window_test PRIVATE SIEVIX_HAVE_PICTURES=1)
endif()
