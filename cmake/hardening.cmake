# Hardening for every target defined after this file: the addon, its layers,
# the vendored libraries and the unit tests, in the source build and the Zig
# prebuilds alike. TOLVANE_SANITIZE and TOLVANE_FUZZ are read from the cache
# (cmake/sanitizers.cmake and cmake/fuzz.cmake declare them later).
#
#   -fstack-protector-strong  a canary in every function with a local array
#                             or an address-taken local (macOS included)
#   -D_FORTIFY_SOURCE=2       the C library's checked variants (__memcpy_chk
#                             and the like) where a buffer's size is known at
#                             compile time; glibc, and libSystem on macOS.
#                             Needs optimisation, so not in Debug builds; and
#                             not under sanitizers, whose own interceptors
#                             check the same calls more closely. -U first: a
#                             compiler that predefines it would warn. Not on
#                             Windows (see cmake/windows.cmake).
#   -z relro -z now           ELF: every symbol bound at load time and the
#                             relocated data (GOT included) made read-only
#                             before any code runs. Not on macOS, whose
#                             linker has no such switch (dyld itself makes
#                             __DATA_CONST read-only once it is bound), nor
#                             on Windows, whose loader binds every import at
#                             load time and whose DLLs get ASLR, high-entropy
#                             addresses and no-execute data by default.
add_compile_options(-fstack-protector-strong)
if(NOT TOLVANE_SANITIZE AND NOT TOLVANE_FUZZ AND NOT WIN32)
  add_compile_options("$<$<NOT:$<CONFIG:Debug>>:-U_FORTIFY_SOURCE;-D_FORTIFY_SOURCE=2>")
endif()
if(NOT APPLE AND NOT WIN32)
  add_link_options(LINKER:-z,relro LINKER:-z,now)
endif()
