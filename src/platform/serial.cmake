# Serial ports under their COM names: tty devices from udev and the device
# lab's virtual ports.
add_library(vorna_platform_serial STATIC ${CMAKE_CURRENT_LIST_DIR}/serial_ports.cpp
  ${CMAKE_CURRENT_LIST_DIR}/com_names.cpp ${CMAKE_CURRENT_LIST_DIR}/lab_serial_ports.cpp)
target_include_directories(vorna_platform_serial PUBLIC ${PROJECT_SOURCE_DIR}/src)
target_link_libraries(vorna_platform_serial PUBLIC vorna_device_lab PRIVATE PkgConfig::UDEV)
