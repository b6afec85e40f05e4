# TOLVANE_FUZZ=ON builds every tests/fuzz/*_fuzz.cc as a libFuzzer program
# (clang only). The libraries get libFuzzer's coverage instrumentation; the
# sanitizers come from TOLVANE_SANITIZE as for any other build.
option(TOLVANE_FUZZ "Build the libFuzzer targets in tests/fuzz (clang)" OFF)

if(TOLVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVANE_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  file(GLOB tolvane_fuzz_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fuzz/*_fuzz.cc")
  foreach(source ${tolvane_fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    # Target names resolve when the build is generated, so the layers may be
    # defined after this file.
    target_link_libraries(${name} PRIVATE tolvane_operations)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/native"
                                               "${PROJECT_SOURCE_DIR}/tests/fuzz")
    target_compile_options(${name} PRIVATE ${tolvane_warnings})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)
  endforeach()
endif()
