# Native unit tests: every tests/native/*_test.cc is one GoogleTest program
# linked against the test-hook build of the layers. Programs named
# boundary_*_test also get the fake Node-API host in tests/native/fake_host/.

# The memory checker of `ctest -T memcheck` (the valgrind stage of
# scripts/test-reliability.sh): any memcheck error or leak, definite,
# indirect or possible, makes the program exit 99, which fails its test.
# Set before include(CTest), which writes them into DartConfiguration.tcl.
find_program(MEMORYCHECK_COMMAND valgrind)
set(MEMORYCHECK_COMMAND_OPTIONS
    "--quiet --error-exitcode=99 --leak-check=full --show-leak-kinds=definite,indirect,possible --errors-for-leak-kinds=definite,indirect,possible"
    CACHE STRING "Options of the memory checker that ctest -T memcheck runs")
# include(CTest) without its dashboard targets (Experimental, Nightly, ...).
set_property(GLOBAL PROPERTY CTEST_TARGETS_ADDED 1)
include(CTest)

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

# Test labels, each with the GoogleTest names (filter patterns, ':' between)
# of the tests that carry it; a test carries at most one. A stage leaves a
# label out by name (CMakePresets.json), so what runs where does not depend
# on how fast the machine is.
#   slow                 about half a second or more natively, some 50 times
#                        that under Valgrind and 10 under qemu-user: the
#                        derivations with N = 2^18 and the 2^20 vector, and
#                        100 000 doubles against std::to_chars
#   needs-address-space  reserves 2^36 bytes or more of address space, which
#                        Valgrind refuses (the test would only skip itself)
set(tolvane_test_labels slow needs-address-space)
set(tolvane_tests_slow
    "Sealing.CreateWalletWipesEverySecretAndDrawsInOrder"
    "Opening.FailingOpenReleasesTheDerivedKey"
    "ChangePassword.SealsTheSameKeyAgainAndWipesEverySecret"
    "V3Operations.ExportThenImportGivesTheSameKey"
    "V3Operations.ImportWaitsForItsSealingKeyUnderTheMonitor"
    "WrittenBytesUnderFixedDraw.*"
    "V3Operations.ImportTriesTheNormalizedPasswordWhenTheGivenOneFails"
    "DoubleText.ShortestDigitsAgreeWithToChars"
    "*.MatchesLargeKnownAnswer/*"
    "ScryptMonitor.StopsPromptlyAtTheCornersOfTheCaps"
    "ExportKeystoreV3.DerivesTheFileKeyWhileOpeningAndWipesEverySecret")
# Of those, the tests that time how promptly something happens run alone
# (RUN_SERIAL): beside a full ctest -j, every derivation with its page-in
# threads, a thread can wait for a CPU longer than the margin they measure.
set(tolvane_tests_serial "ScryptMonitor.StopsPromptlyAtTheCornersOfTheCaps")
set(tolvane_tests_needs-address-space
    "*.LengthLimits/*"
    "ScryptOutput.RefusesEmptyAndTooLongOutputWithoutWriting")
# On Windows only (the cross build that scripts/test-windows.sh runs under
# wine):
#   not-windows          measures the stack below a call against the frame
#                        sizes of the System V x86-64 ABI; the Windows x64
#                        ABI's frames (shadow space above every call) leave
#                        non-key bytes in the region it requires to be zero
if(WIN32)
  list(APPEND tolvane_test_labels not-windows)
  set(tolvane_tests_not-windows "StackScrub.NoSecretStaysBelowTheCaller")
endif()

# Under an emulator (TOLVANE_EMULATED, set by the cross toolchain) the tests
# that observe the stack layout or an address-space limit skip themselves:
# the emulator answers those, not the target.
set(tolvane_test_properties)
if(TOLVANE_EMULATED)
  set(tolvane_test_properties ENVIRONMENT "TOLVANE_EMULATED=${TOLVANE_EMULATED}")
endif()

# tolvane_discover_tests(PROGRAM): registers PROGRAM's tests with CTest, once
# for the unlabelled ones, once per label and once for those that run alone.
# Each discovery lists the program's tests through its own filter, so no
# test is registered twice.
function(tolvane_discover_tests program)
  set(labelled)
  string(REPLACE ";" ":" serial "${tolvane_tests_serial}")
  foreach(label ${tolvane_test_labels})
    string(REPLACE ";" ":" patterns "${tolvane_tests_${label}}")
    list(APPEND labelled ${patterns})
    gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "${patterns}-${serial}"
                         PROPERTIES LABELS ${label} ${tolvane_test_properties})
  endforeach()
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "${serial}"
                       PROPERTIES LABELS slow RUN_SERIAL TRUE ${tolvane_test_properties})
  string(REPLACE ";" ":" labelled "${labelled}")
  gtest_discover_tests(${program} DISCOVERY_TIMEOUT 60 TEST_FILTER "-${labelled}"
                       PROPERTIES ${tolvane_test_properties})
endfunction()

file(GLOB tolvane_fake_host_sources CONFIGURE_DEPENDS
     "${PROJECT_SOURCE_DIR}/tests/native/fake_host/*.cc")
file(GLOB tolvane_test_sources CONFIGURE_DEPENDS "${PROJECT_SOURCE_DIR}/tests/native/*_test.cc")
foreach(source ${tolvane_test_sources})
  get_filename_component(name ${source} NAME_WE)
  # *_windows_test.cc: Windows calls alone.
  if(name MATCHES "_windows_test$" AND NOT WIN32)
    continue()
  endif()
  if(name MATCHES "^boundary")
    add_executable(${name} ${source} ${tolvane_fake_host_sources})
    target_link_libraries(${name} PRIVATE tolvane_boundary_testing)
  else()
    add_executable(${name} ${source})
    target_link_libraries(${name} PRIVATE tolvane_operations_testing)
  endif()
  # Test headers by their own name; shared fixtures as "fixtures/...".
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}/tests/native"
                                             "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE ${tolvane_warnings})
  target_link_libraries(${name} PRIVATE GTest::gtest GTest::gtest_main)
  tolvane_discover_tests(${name})
endforeach()

# The two built modules themselves, opened by the fake host as a program
# would open them (the same check that scripts/test-arm64-prebuild.sh runs on
# the prebuilds). They seal and open with N = 2^18, so it is slow. Not on
# Windows, which has no dlopen: there node.exe itself loads the modules
# (scripts/test-windows.sh).
if(NOT WIN32)
  add_subdirectory("${PROJECT_SOURCE_DIR}/tests/prebuild" "${CMAKE_BINARY_DIR}/load_addon")
  target_compile_options(load_addon PRIVATE ${tolvane_warnings})
  add_test(NAME load_addon
           COMMAND load_addon $<TARGET_FILE:tolvane_vault> $<TARGET_FILE:tolvane_vault_session>)
  set_tests_properties(load_addon PROPERTIES LABELS slow)
endif()

# Windows: a program that opens a process as a memory reader would and
# prints its DACL, for the hardenProcess check of tests/windows/round-trip.js.
if(WIN32)
  add_executable(process_access "${PROJECT_SOURCE_DIR}/tests/windows/process_access.cc")
  target_compile_options(process_access PRIVATE ${tolvane_warnings})
  target_link_libraries(process_access PRIVATE advapi32 tolvane_base)

  # A host whose Node-API lives in a DLL (tests/windows/dll_host.cc): the
  # two built modules must find it there, and, in a host built without
  # napi_create_function (the DLL exports it under another name), refuse to
  # register with an Error that names it.
  foreach(variant "" "_missing")
    add_library(load_addon_host${variant} SHARED
                "${PROJECT_SOURCE_DIR}/tests/prebuild/load_addon.cc" ${tolvane_fake_host_sources})
    target_include_directories(load_addon_host${variant} PRIVATE "${PROJECT_SOURCE_DIR}/tests/native"
                                                                 "${TOLVANE_NAPI_INCLUDE_DIR}")
    target_compile_definitions(load_addon_host${variant} PRIVATE TOLVANE_LOAD_ADDON_LIBRARY
                                                                 NAPI_VERSION=8)
    target_compile_options(load_addon_host${variant} PRIVATE ${tolvane_warnings})
    target_link_libraries(load_addon_host${variant} PRIVATE tolvane_base)
    add_executable(dll_host${variant} "${PROJECT_SOURCE_DIR}/tests/windows/dll_host.cc")
    target_link_libraries(dll_host${variant} PRIVATE load_addon_host${variant} tolvane_base)
  endforeach()
  target_compile_definitions(load_addon_host_missing
                             PRIVATE napi_create_function=fake_host_hidden_create_function)
  add_test(NAME dll_host COMMAND dll_host $<TARGET_FILE:tolvane_vault>
                                 $<TARGET_FILE:tolvane_vault_session>)
  add_test(NAME dll_host_missing
           COMMAND dll_host_missing --missing napi_create_function $<TARGET_FILE:tolvane_vault>
                   $<TARGET_FILE:tolvane_vault_session>)
  set_tests_properties(dll_host PROPERTIES LABELS slow)
endif()
