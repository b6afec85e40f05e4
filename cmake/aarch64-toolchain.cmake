# Cross build for Linux on aarch64 with Debian's cross compiler
# (g++-aarch64-linux-gnu). Nothing comes from arm64 packages: libsecp256k1 and
# BearSSL are built from third_party/, GoogleTest from its sources (see
# cmake/tests.cmake). Programs run under qemu-user, which CMake and CTest use
# as the emulator (also for test discovery).
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(CMAKE_C_COMPILER aarch64-linux-gnu-gcc)
set(CMAKE_CXX_COMPILER aarch64-linux-gnu-g++)
set(CMAKE_CROSSCOMPILING_EMULATOR qemu-aarch64 -L /usr/aarch64-linux-gnu)
# The tests read TOLVANE_EMULATED from their environment (cmake/tests.cmake
# sets it): the stack layout and the address-space limit they would observe
# are qemu-user's, not the target's.
set(TOLVANE_EMULATED qemu-user)
# Libraries, headers and packages are looked up only in the cross compiler's
# own sysroot, so that no x86-64 one is picked up; programs (cmake's tools,
# python for test scripts) come from this machine.
set(CMAKE_FIND_ROOT_PATH /usr/aarch64-linux-gnu)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
