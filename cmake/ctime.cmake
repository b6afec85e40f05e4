# TOLVANE_CTIME=ON builds tests/ctime/ctime_check, the program that Valgrind's
# memcheck runs with the secret inputs marked undefined: any branch or memory
# index that depends on a secret is then reported as a use of an undefined
# value. Needs Valgrind and valgrind/memcheck.h (Debian package valgrind).
# CTest runs it under memcheck as the test ctime_check, label ctime.
option(TOLVANE_CTIME "Build the Valgrind constant-time harness in tests/ctime" OFF)

if(TOLVANE_CTIME)
  find_path(TOLVANE_VALGRIND_INCLUDE valgrind/memcheck.h)
  find_program(TOLVANE_VALGRIND valgrind)
  if(NOT TOLVANE_VALGRIND_INCLUDE OR NOT TOLVANE_VALGRIND)
    message(FATAL_ERROR "Valgrind or valgrind/memcheck.h not found: run scripts/install-test-deps.sh")
  endif()
  # Every layer's declassify() calls (crypto/declassify.h) become memcheck
  # client requests, so every target sees the header.
  add_compile_definitions(TOLVANE_CTIME_CHECK=1)
  include_directories("${TOLVANE_VALGRIND_INCLUDE}")
  # libsecp256k1 declassifies the values it holds public on its way (a
  # signing nonce's validity, a signature's success) when built with VALGRIND
  # and asked to by its context (crypto/secp256k1_context.h asks in this
  # build), as upstream's own constant-time test builds it.
  if(TARGET tolvane_secp256k1)
    target_compile_definitions(tolvane_secp256k1 PRIVATE VALGRIND=1)
    target_include_directories(tolvane_secp256k1 PRIVATE "${TOLVANE_VALGRIND_INCLUDE}")
  endif()
  add_executable(ctime_check "${PROJECT_SOURCE_DIR}/tests/ctime/ctime_check.cc")
  # The test-hook build, so that both AES-GCM paths can be checked.
  target_link_libraries(ctime_check PRIVATE tolvane_operations_testing)
  target_compile_options(ctime_check PRIVATE ${tolvane_warnings})

  enable_testing()
  add_test(NAME ctime_check
           COMMAND "${TOLVANE_VALGRIND}" --error-exitcode=99 --track-origins=yes
                   $<TARGET_FILE:ctime_check>)
  set_tests_properties(ctime_check PROPERTIES LABELS ctime)
endif()
