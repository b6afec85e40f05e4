# TOLVANE_FUZZ=ON builds every tests/fuzz/*_fuzz.cc as a libFuzzer program
# (clang only). The libraries get libFuzzer's coverage instrumentation; the
# sanitizers come from TOLVANE_SANITIZE as for any other build. The target
# fuzz_targets builds them all.
#
# CTest replays each target's seeds (tests/fuzz/corpus/<target>/) once, as the
# test <target>_seeds, label fuzz: a seed that crashes or trips a sanitizer
# fails it. Fuzzing for a set time is scripts/test-reliability.sh fuzz.
option(TOLVANE_FUZZ "Build the libFuzzer targets in tests/fuzz (clang)" OFF)

if(TOLVANE_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVANE_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  enable_testing()
  add_custom_target(fuzz_targets)
  file(GLOB tolvane_fuzz_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/fuzz/*_fuzz.cc")
  foreach(source ${tolvane_fuzz_sources})
    get_filename_component(name ${source} NAME_WE)
    add_executable(${name} ${source})
    add_dependencies(fuzz_targets ${name})
    # Target names resolve when the build is generated, so the layers may be
    # defined after this file.
    target_link_libraries(${name} PRIVATE tolvane_operations)
    target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/fuzz")
    target_compile_options(${name} PRIVATE ${tolvane_warnings})
    target_link_options(${name} PRIVATE -fsanitize=fuzzer)

    string(REGEX REPLACE "_fuzz$" "" corpus ${name})
    set(seeds "${PROJECT_SOURCE_DIR}/tests/fuzz/corpus/${corpus}")
    if(IS_DIRECTORY "${seeds}")
      add_test(NAME ${name}_seeds COMMAND ${name} -runs=0 "${seeds}")
      set_tests_properties(${name}_seeds PROPERTIES LABELS fuzz
        ENVIRONMENT "ASAN_OPTIONS=detect_leaks=1:abort_on_error=1;UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1")
    endif()
  endforeach()
endif()
