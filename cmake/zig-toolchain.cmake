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
  # Zig 0.11's Mach-O linker ignores -dead_strip and export lists, which
  # leaves every object of libsecp256k1, BearSSL and libc++ in the module:
  # the modules are linked by LLVM's Mach-O linker instead, through the rule
  # of cmake/zig/darwin-rules.cmake (TOLVANE_MACHO_LLD, below).
  set(CMAKE_USER_MAKE_RULES_OVERRIDE "${CMAKE_CURRENT_LIST_DIR}/zig/darwin-rules.cmake")
  set(TOLVANE_MACHO_LLD ON)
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
# but the dynamic ones. (A Mach-O link copies no debug information.)
if(NOT tolvane_zig_os STREQUAL "macos")
  set(CMAKE_MODULE_LINKER_FLAGS_INIT "-s")
endif()

# The Mach-O modules' link with ld64.lld (Debian's lld-14) takes the
# runtime archives that Zig builds for the target (compiler_rt, libc++abi,
# libc++) and Zig's libSystem stubs. Zig names the archives when it links a
# probe library of the same target and optimisation (ZIG_VERBOSE_LINK); they
# stay in Zig's cache. A wrapper then runs ld64.lld with them (the rule in
# cmake/zig/darwin-rules.cmake). Not in the compiler checks' own projects,
# which link no module.
get_property(tolvane_in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(TOLVANE_MACHO_LLD AND NOT tolvane_in_try_compile)
  find_program(TOLVANE_LD64_LLD NAMES ld64.lld-14 ld64.lld)
  if(NOT TOLVANE_LD64_LLD)
    message(FATAL_ERROR "ld64.lld not found: the macOS modules are linked with LLVM's Mach-O linker "
                        "(apt-get install lld-14)")
  endif()
  set(tolvane_probe_dir "${TOLVANE_ZIG_WRAPPERS}/runtime-probe")
  file(WRITE "${tolvane_probe_dir}/probe.cc" "int tolvane_runtime_probe() { return 0; }\n")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -E env ZIG_VERBOSE_LINK=1
            "${TOLVANE_ZIG}" c++ -target "${TOLVANE_ZIG_TARGET}" -O3 -shared probe.cc -o probe.dylib
    WORKING_DIRECTORY "${tolvane_probe_dir}"
    RESULT_VARIABLE tolvane_probe_result OUTPUT_VARIABLE tolvane_probe_out ERROR_VARIABLE tolvane_probe_out)
  set(tolvane_zig_runtime)
  foreach(archive libcompiler_rt libc\\+\\+abi libc\\+\\+)
    if(tolvane_probe_out MATCHES "zig ld [^\n]* ([^ \n]*/${archive}\\.a)( |\n)")
      list(APPEND tolvane_zig_runtime "${CMAKE_MATCH_1}")
    endif()
  endforeach()
  list(LENGTH tolvane_zig_runtime tolvane_zig_runtime_count)
  if(NOT tolvane_probe_result EQUAL 0 OR NOT tolvane_zig_runtime_count EQUAL 3)
    message(FATAL_ERROR "could not find Zig's runtime archives for ${TOLVANE_ZIG_TARGET}:\n${tolvane_probe_out}")
  endif()
  # The target's architecture and minimum macOS, as ld64 spells them.
  string(REGEX MATCH "[0-9]+\\.[0-9]+$" tolvane_macos_minimum "${TOLVANE_ZIG_TARGET}")
  set(tolvane_ld64_arch "${tolvane_zig_arch}")
  set(tolvane_ld64_sign "")
  if(tolvane_zig_arch STREQUAL "aarch64")
    # Apple silicon loads no unsigned code.
    set(tolvane_ld64_arch arm64)
    set(tolvane_ld64_sign "-adhoc_codesign")
  endif()
  get_filename_component(tolvane_zig_lib "${TOLVANE_ZIG}" DIRECTORY)
  string(REGEX MATCH "^[0-9]+" tolvane_macos_major "${tolvane_macos_minimum}")
  set(tolvane_libsystem "${tolvane_zig_lib}/lib/libc/darwin/libSystem.${tolvane_macos_major}.tbd")
  if(NOT EXISTS "${tolvane_libsystem}")
    message(FATAL_ERROR "no libSystem stubs for macOS ${tolvane_macos_major} in ${tolvane_zig_lib}")
  endif()
  list(JOIN tolvane_zig_runtime "\" \"" tolvane_zig_runtime_words)
  file(CONFIGURE OUTPUT "${TOLVANE_ZIG_WRAPPERS}/ld64-module"
       CONTENT "#!/bin/sh\nexec \"${TOLVANE_LD64_LLD}\" -arch ${tolvane_ld64_arch} -platform_version macos ${tolvane_macos_minimum} ${tolvane_macos_minimum} -bundle ${tolvane_ld64_sign} \"$@\" \"${tolvane_zig_runtime_words}\" \"${tolvane_libsystem}\"\n" @ONLY)
  file(CHMOD "${TOLVANE_ZIG_WRAPPERS}/ld64-module"
       PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                   WORLD_READ WORLD_EXECUTE)
  set(TOLVANE_LD64_MODULE "${TOLVANE_ZIG_WRAPPERS}/ld64-module")
endif()
# Searched before Zig's own C library headers, which they complete.
set(CMAKE_C_STANDARD_INCLUDE_DIRECTORIES "${tolvane_zig_system_includes}")
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES "${tolvane_zig_system_includes}")
