# Loaded after CMake's Darwin platform rules for the Zig macOS builds: the
# modules are linked as bundles (as Apple's own linker makes Node.js addons)
# by LLVM's Mach-O linker, through the wrapper that cmake/zig-toolchain.cmake
# writes, which adds the architecture, the minimum macOS, Zig's C++ runtime
# and libSystem. The flags are the linker's own (no -Wl,).
set(CMAKE_CXX_CREATE_SHARED_MODULE "\"${TOLVANE_LD64_MODULE}\" <LINK_FLAGS> <OBJECTS> -o <TARGET> <LINK_LIBRARIES>")
