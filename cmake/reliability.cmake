# Reliability builds, all off by default: sanitizers for every target,
# libFuzzer targets, source-based coverage and the constant-time harness.
# scripts/test-reliability.sh configures one build directory per kind.
include(${CMAKE_CURRENT_LIST_DIR}/sanitizers.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/fuzz.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/ctime.cmake)
