# Reliability builds, all off by default: sanitizers for every target,
# libFuzzer targets, source-based coverage and the constant-time harness.
# CMakePresets.json has one configure, build and test preset per kind, each
# in a build directory of its own; scripts/test-reliability.sh runs them.
include(${CMAKE_CURRENT_LIST_DIR}/sanitizers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ctime.cmake)
