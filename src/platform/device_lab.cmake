# Where the device lab is, its lock and safe file replacement: linked by the
# printers, the simulated devices, the stand-in vendor libraries and vorna-lab.
add_library(vorna_device_lab STATIC ${CMAKE_CURRENT_LIST_DIR}/device_lab.cpp)
target_include_directories(vorna_device_lab PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorna_device_lab PUBLIC PkgConfig::GLIB)
