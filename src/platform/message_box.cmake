# Message boxes, shown on the main loop from any thread.
add_library(vorna_platform_message_box STATIC ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp)
target_include_directories(vorna_platform_message_box PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorna_platform_message_box PRIVATE PkgConfig::GTK3)
