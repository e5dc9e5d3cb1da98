# The main window and its suggested output name; included by the ui library.
target_sources(sievix_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/output_name.h
  ${CMAKE_CURRENT_LIST_DIR}/output_name.cpp
  ${CMAKE_CURRENT_LIST_DIR}/main_window.h
  ${CMAKE_CURRENT_LIST_DIR}/main_window.cpp
)
target_link_libraries(sievix_ui PUBLIC sievix_run_command sievix_platform_qt Qt6::Widgets)

