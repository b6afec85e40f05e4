# Cross build with Zig's clang (`zig cc` / `zig c++`) for one target triple,
# used by scripts/prebuild.sh for the prebuilt binaries. Zig carries the C
# library headers and link stubs of every target (glibc at a chosen version,
# macOS's libSystem) and builds libc++ for the target itself, so no SDK and
# no other toolchain is needed.
#
#   -DTOLVANE_ZIG=/path/to/zig
#   -DTOLVANE_ZIG_TARGET=x86_64-linux-gnu.2.28 | aarch64-linux-gnu.2.28 |
#                        x86_64-linux-musl | aarch64-linux-musl |
#                        arm-linux-gnueabihf.2.28 |
#                        aarch64-macos.11.0 | x86_64-macos.11.0 |
#                        x86_64-windows-gnu | aarch64-windows-gnu
#
# No -mcpu is given: for an explicit target Zig compiles for the baseline CPU
# of the architecture, so the binaries run on every machine of their
# platform; faster instructions are chosen at run time by the code itself.
# On 32-bit Arm that baseline is ARMv7-A with VFPv3 and NEON. A lower one
# cannot be had: Zig builds its own compiler_rt (memcpy, memset) with NEON
# whatever -mcpu takes away.
if(NOT TOLVANE_ZIG OR NOT TOLVANE_ZIG_TARGET)
  message(FATAL_ERROR "zig-toolchain.cmake needs -DTOLVANE_ZIG=<zig> and -DTOLVANE_ZIG_TARGET=<triple>")
endif()
# The compiler checks of CMake configure projects of their own; they need
# the same two settings (and the same wrapper directory).
set(TOLVANE_ZIG_WRAPPERS "${CMAKE_BINARY_DIR}/zig-wrappers" CACHE PATH
    "Directory of the generated zig cc / c++ / ar / ranlib wrappers")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES
     TOLVANE_ZIG TOLVANE_ZIG_TARGET TOLVANE_ZIG_WRAPPERS)

if(TOLVANE_ZIG_TARGET MATCHES "^([a-z0-9_]+)-([a-z]+)")
  set(tolvane_zig_arch "${CMAKE_MATCH_1}")
  set(tolvane_zig_os "${CMAKE_MATCH_2}")
else()
  message(FATAL_ERROR "unrecognised Zig target ${TOLVANE_ZIG_TARGET}")
endif()
if(tolvane_zig_os STREQUAL "linux")
  set(CMAKE_SYSTEM_NAME Linux)
  set(tolvane_zig_system_includes "")
elseif(tolvane_zig_os STREQUAL "macos")
  set(CMAKE_SYSTEM_NAME Darwin)
  # The triple carries the minimum macOS version; CMake must add neither an
  # SDK path (there is none) nor a second version flag or -arch.
  set(CMAKE_OSX_SYSROOT "" CACHE STRING "" FORCE)
  set(CMAKE_OSX_DEPLOYMENT_TARGET "" CACHE STRING "" FORCE)
  set(CMAKE_OSX_ARCHITECTURES "" CACHE STRING "" FORCE)
  set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/zig/darwin-rules.cmake")
  # Zig 0.11's Mach-O linker takes no export list and exports every external
  # symbol, hidden ones included; CMakeLists.txt then trims the exports after
  # the link (scripts/macho-single-export.js).
  set(TOLVANE_MACHO_TRIM_EXPORTS ON)
  # Headers of libSystem functions that Zig's macOS headers leave out.
  set(tolvane_zig_system_includes "${CMAKE_CURRENT_LIST_DIR}/zig/darwin-include")
elseif(tolvane_zig_os STREQUAL "windows")
  # MinGW-w64's headers and import libraries; Zig 0.11 links the C library
  # of msvcrt.dll, which every Windows has. Programs cross-built for the
  # tests run under wine (scripts/test-windows.sh). Zig's libunwind marks
  # its functions dllexport; CMakeLists.txt trims the exports after the link
  # (scripts/pe-single-export.js).
  set(CMAKE_SYSTEM_NAME Windows)
  set(TOLVANE_PE_TRIM_EXPORTS ON)
  set(tolvane_zig_system_includes "")
else()
  message(FATAL_ERROR "unsupported Zig target OS ${tolvane_zig_os}")
endif()
set(CMAKE_SYSTEM_PROCESSOR "${tolvane_zig_arch}")

# CMake wants each tool as one program; `zig cc` is two words. The wrappers
# are written only when their text changes, so a second configure leaves the
# build up to date.
function(tolvane_zig_wrapper name command)
  file(CONFIGURE OUTPUT "${TOLVANE_ZIG_WRAPPERS}/${name}"
       CONTENT "#!/bin/sh\nexec \"${TOLVANE_ZIG}\" ${command} \"$@\"\n" @ONLY)
  file(CHMOD "${TOLVANE_ZIG_WRAPPERS}/${name}"
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
endfunction()
tolvane_zig_wrapper(cc "cc -target ${TOLVANE_ZIG_TARGET}")
tolvane_zig_wrapper(c++ "c++ -target ${TOLVANE_ZIG_TARGET}")
tolvane_zig_wrapper(ar "ar")
tolvane_zig_wrapper(ranlib "ranlib")

set(CMAKE_C_COMPILER "${TOLVANE_ZIG_WRAPPERS}/cc")
set(CMAKE_CXX_COMPILER "${TOLVANE_ZIG_WRAPPERS}/c++")
set(CMAKE_AR "${TOLVANE_ZIG_WRAPPERS}/ar" CACHE FILEPATH "" FORCE)
set(CMAKE_RANLIB "${TOLVANE_ZIG_WRAPPERS}/ranlib" CACHE FILEPATH "" FORCE)

# Nothing from the build machine: no host headers, libraries or packages.
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Zig builds libc++ for the target with debug information, which would more
# than triple the ELF addons' size: -s leaves it out, and on ELF every symbol
# but the dynamic ones (Zig's Mach-O linker keeps its symbol table).
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-s")
# Searched before Zig's own C library headers, which they complete.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${tolvane_zig_system_includes}")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${tolvane_zig_system_includes}")
