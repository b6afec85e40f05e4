# Native unit tests: every tests/native/*_test.cc is one GoogleTest program
# linked against the test-hook build of the layers. Programs named
# boundary_*_test also get the fake Node-API host in tests/native/fake_host/.
enable_testing()
find_package(GTest REQUIRED)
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
