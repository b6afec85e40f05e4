# TOLVANE_CTIME=ON builds tests/ctime/ctime_check, the program that Valgrind's
# memcheck runs with the secret inputs marked undefined: any branch or memory
# index that depends on a secret is then reported as a use of an undefined
# value. Needs valgrind/memcheck.h (Debian package valgrind).
option(TOLVANE_CTIME "Build the Valgrind constant-time harness in tests/ctime" OFF)

if(TOLVANE_CTIME)
  find_path(TOLVANE_VALGRIND_INCLUDE valgrind/memcheck.h)
  if(NOT TOLVANE_VALGRIND_INCLUDE)
    message(FATAL_ERROR "valgrind/memcheck.h not found: run scripts/install-reliability-deps.sh")
  endif()
  # Every layer's declassify() calls (crypto/declassify.h) become memcheck
  # client requests.
  add_compile_definitions(TOLVANE_CTIME_CHECK=1)
  include_directories("${TOLVANE_VALGRIND_INCLUDE}")
  add_executable(ctime_check "${PROJECT_SOURCE_DIR}/tests/ctime/ctime_check.cc")
  # The test-hook build, so that both AES-GCM paths can be checked.
  target_link_libraries(ctime_check PRIVATE tolvane_operations_testing)
  target_include_directories(ctime_check PRIVATE "${PROJECT_SOURCE_DIR}/native"
                                                 "${TOLVANE_VALGRIND_INCLUDE}")
  target_compile_options(ctime_check PRIVATE ${tolvane_warnings})
endif()
