# vorna-root-helper and the rules the client shares with it: its own folder.
add_subdirectory(${CMAKE_CURRENT_LIST_DIR}/root_helper)
