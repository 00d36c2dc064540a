# Adds every immediate sub-folder of the current source folder that has a
# CMakeLists.txt, so a new subsystem only needs its own folder.
function(vorna_add_subdirectories)
  file(GLOB children RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR}/*)
  list(SORT children)
  foreach(child IN LISTS children)
    if(IS_DIRECTORY ${CMAKE_CURRENT_SOURCE_DIR}/${child}
       AND EXISTS ${CMAKE_CURRENT_SOURCE_DIR}/${child}/CMakeLists.txt)
      add_subdirectory(${child})
    endif()
  endforeach()
endfunction()

# A GoogleTest executable outside the program directory, registered with CTest.
# DESKTOP marks a test that starts the desktop client (label "desktop", the
# others get "unit"); define those only when VORNA_DESKTOP is on. FIXTURE
# names a CTest fixture its tests need (set up first by CTest).
function(vorna_add_gtest name)
  cmake_parse_arguments(TEST "DESKTOP" "FIXTURE" "" ${ARGN})
  set(label unit)
  if(TEST_DESKTOP)
    set(label desktop)
  endif()
  add_executable(${name} ${TEST_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main GTest::gmock Threads::Threads)
  set_target_properties(${name} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VORNA_PROGRAM_DIR="${VORNA_PROGRAM_DIR}" VORNA_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
  set(fixture)
  if(TEST_FIXTURE)
    set(fixture FIXTURES_REQUIRED ${TEST_FIXTURE})
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300 LABELS ${label} ${fixture})
endfunction()
