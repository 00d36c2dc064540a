# libcurl opened at run time by its first transfer, not linked into the
# client: only its headers are needed here.
pkg_check_modules(CURL_HEADERS REQUIRED libcurl)
add_library(vorna_curl STATIC ${CMAKE_CURRENT_LIST_DIR}/curl_library.cpp)
target_include_directories(vorna_curl PUBLIC ${PROJECT_SOURCE_DIR}/src ${CURL_HEADERS_INCLUDE_DIRS})
target_link_libraries(vorna_curl PRIVATE ${CMAKE_DL_LIBS})
