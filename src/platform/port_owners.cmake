# The programs holding a UDP port, from /proc: the mobile capture's message and
# vorna-lab's listeners.
add_library(vorna_platform_port_owners STATIC ${CMAKE_CURRENT_LIST_DIR}/port_owners.cpp)
target_include_directories(vorna_platform_port_owners PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorna_platform_port_owners PUBLIC vorna_config)
