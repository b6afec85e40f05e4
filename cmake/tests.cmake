# Native unit tests: every tests/native/*_test.cc is one GoogleTest program
# linked against the test-hook build of the layers. Programs named
# boundary_*_test also get the fake Node-API host in tests/native/fake_host/.
enable_testing()

# GoogleTest: the installed one, except when cross-compiling, where no library
# for the target is installed; then it is built here from its sources (Debian's
# googletest package puts them in /usr/src/googletest).
set(TOLVANE_GTEST_SOURCE "" CACHE PATH
    "GoogleTest sources to build with the tests instead of the installed GoogleTest (default /usr/src/googletest when cross-compiling)")
set(tolvane_gtest_source "${TOLVANE_GTEST_SOURCE}")
if(CMAKE_CROSSCOMPILING AND NOT tolvane_gtest_source)
  set(tolvane_gtest_source /usr/src/googletest)
endif()
if(tolvane_gtest_source)
  if(NOT EXISTS "${tolvane_gtest_source}/googletest/CMakeLists.txt")
    message(FATAL_ERROR "GoogleTest sources not found in ${tolvane_gtest_source}: "
                        "apt-get install googletest, or set TOLVANE_GTEST_SOURCE")
  endif()
  set(BUILD_GMOCK OFF CACHE BOOL "Build GoogleMock with the tests")
  set(INSTALL_GTEST OFF CACHE BOOL "Install the GoogleTest built with the tests")
  add_subdirectory("${tolvane_gtest_source}" "${CMAKE_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
else()
  find_package(GTest)
  if(NOT GTest_FOUND)
    message(FATAL_ERROR "GoogleTest not found: bash scripts/install-test-deps.sh "
                        "(apt-get install libgtest-dev / brew install googletest)")
  endif()
endif()
include(GoogleTest)

file(GLOB tolvane_fake_host_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/tests/native/fake_host/*.cc")
file(GLOB tolvane_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/native/*_test.cc")
foreach(source ${tolvane_test_sources})
  get_filename_component(name ${source} NAME_WE)
  if(name MATCHES "^boundary")
    add_executable(${name} ${source} ${tolvane_fake_host_sources})
    target_link_libraries(${name} PRIVATE tolvane_boundary_testing)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/native")
  else()
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE tolvane_operations_testing)
  endif()
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/native")
  target_compile_options(${name} PRIVATE ${tolvane_warnings})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60)
endforeach()

# The built addon itself, opened by the fake host as a program would open it
# (the same check that scripts/test-arm64-prebuild.sh runs on a prebuild).
add_subdirectory("${PROJECT_SOURCE_DIR}/tests/prebuild" "${CMAKE_BINARY_DIR}/load_addon")
target_compile_options(load_addon PRIVATE ${tolvane_warnings})
add_test(NAME load_addon COMMAND load_addon $<TARGET_FILE:tolvane_vault>)
