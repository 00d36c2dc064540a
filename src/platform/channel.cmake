# The window-message channel; the main window's address is the only piece that
# knows the product's window class and title.
add_library(vorna_channel STATIC ${CMAKE_CURRENT_LIST_DIR}/window_channel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/channel_frame.cpp ${CMAKE_CURRENT_LIST_DIR}/main_window_address.cpp)
target_include_directories(vorna_channel PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorna_channel PUBLIC vorna_config PkgConfig::GLIB)
