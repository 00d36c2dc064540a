# Message boxes: from any thread (message_box.h), or with an owner, a 取消
# button and an answer on the main loop (message_box_gtk.h).
add_library(vorna_platform_message_box STATIC ${CMAKE_CURRENT_LIST_DIR}/message_box.cpp)
target_include_directories(vorna_platform_message_box PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorna_platform_message_box PRIVATE PkgConfig::GTK3)
