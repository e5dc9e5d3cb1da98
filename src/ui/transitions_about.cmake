# Window transitions with their sounds, and the About window; included by the ui library.
target_sources(sievix_ui PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/transitions.h
  ${CMAKE_CURRENT_LIST_DIR}/transitions.cpp
  ${CMAKE_CURRENT_LIST_DIR}/about_window.h
  ${CMAKE_CURRENT_LIST_DIR}/about_window.cpp
)
target_link_libraries(sievix_ui PUBLIC sievix_platform sievix_platform_qt Qt6::Widgets)
