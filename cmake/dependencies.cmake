# libsecp256k1 and BearSSL. By default both are built here from the pinned
# sources in third_party/ as static, position-independent code with hidden
# visibility, so the addon carries them inside and needs no library at run
# time. TOLVANE_SYSTEM_LIBS=ON links the system's packages instead, for
# distributions that build against their own.
option(TOLVANE_SYSTEM_LIBS "Link the system's libsecp256k1 and BearSSL instead of third_party/" OFF)

if(TOLVANE_SYSTEM_LIBS)
  include(${CMAKE_CURRENT_LIST_DIR}/system_libraries.cmake)
  return()
endif()

set(tolvane_third_party "${PROJECT_SOURCE_DIR}/third_party")

# libsecp256k1 is one compilation unit plus its two precomputed tables. Its
# documented configuration macros: the release's default table sizes (the
# committed tables are built for them), the recovery module, and the x86-64
# field assembly where it applies. SECP256K1_API is defined empty so that the
# library's functions take the hidden default like everything else.
set(tolvane_secp256k1_dir "${tolvane_third_party}/secp256k1")
add_library(tolvane_secp256k1 STATIC
  "${tolvane_secp256k1_dir}/src/secp256k1.c"
  "${tolvane_secp256k1_dir}/src/precomputed_ecmult.c"
  "${tolvane_secp256k1_dir}/src/precomputed_ecmult_gen.c")
target_compile_definitions(tolvane_secp256k1 PRIVATE
  ECMULT_WINDOW_SIZE=15 ECMULT_GEN_PREC_BITS=4 ENABLE_MODULE_RECOVERY=1)
if(CMAKE_SYSTEM_PROCESSOR MATCHES "^(x86_64|AMD64|amd64)$")
  target_compile_definitions(tolvane_secp256k1 PRIVATE USE_ASM_X86_64=1)
endif()
target_compile_definitions(tolvane_secp256k1 PUBLIC SECP256K1_API=)
target_include_directories(tolvane_secp256k1 PUBLIC "${tolvane_secp256k1_dir}/include")

# BearSSL: the sources the addon links, listed in third_party/bearssl/FILES
# (the only ones vendored). It picks AES-NI and pclmulqdq at run time.
set(tolvane_bearssl_dir "${tolvane_third_party}/bearssl")
file(GLOB_RECURSE tolvane_bearssl_sources CONFIGURE_DEPENDS "${tolvane_bearssl_dir}/src/*.c")
add_library(tolvane_bearssl STATIC ${tolvane_bearssl_sources})
target_include_directories(tolvane_bearssl PUBLIC "${tolvane_bearssl_dir}/inc")
target_include_directories(tolvane_bearssl PRIVATE "${tolvane_bearssl_dir}/src")

foreach(library tolvane_secp256k1 tolvane_bearssl)
  set_target_properties(${library} PROPERTIES
    POSITION_INDEPENDENT_CODE ON C_VISIBILITY_PRESET hidden C_STANDARD 99)
  # Their warnings are upstream's business; ours stay strict.
  target_compile_options(${library} PRIVATE -w)
endforeach()

add_library(tolvane::secp256k1 ALIAS tolvane_secp256k1)
add_library(tolvane::bearssl ALIAS tolvane_bearssl)
