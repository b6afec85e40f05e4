# System libraries: BearSSL always as its static archive; libsecp256k1 as its
# static archive where that archive is position-independent (Homebrew on
# macOS), else as the shared library (Debian's archive is not PIC).
if(APPLE)
  set(tolvane_secp256k1_static_default ON)
else()
  set(tolvane_secp256k1_static_default OFF)
endif()
option(TOLVANE_SECP256K1_STATIC "Link libsecp256k1 from its static archive"
       ${tolvane_secp256k1_static_default})

find_path(TOLVANE_SECP256K1_INCLUDE secp256k1.h HINTS /opt/homebrew/include /usr/local/include)
if(TOLVANE_SECP256K1_STATIC)
  find_library(TOLVANE_SECP256K1_LIB NAMES libsecp256k1.a HINTS /opt/homebrew/lib /usr/local/lib)
else()
  find_library(TOLVANE_SECP256K1_LIB NAMES secp256k1 HINTS /opt/homebrew/lib /usr/local/lib)
endif()
find_path(TOLVANE_BEARSSL_INCLUDE bearssl.h HINTS /opt/homebrew/include /usr/local/include)
find_library(TOLVANE_BEARSSL_LIB NAMES libbearssl.a HINTS /opt/homebrew/lib /usr/local/lib)

foreach(var TOLVANE_SECP256K1_INCLUDE TOLVANE_SECP256K1_LIB TOLVANE_BEARSSL_INCLUDE TOLVANE_BEARSSL_LIB)
  if(NOT ${var})
    message(FATAL_ERROR "${var} not found: run scripts/install-deps.sh first")
  endif()
endforeach()

add_library(tolvane::secp256k1 UNKNOWN IMPORTED)
set_target_properties(tolvane::secp256k1 PROPERTIES
  IMPORTED_LOCATION "${TOLVANE_SECP256K1_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${TOLVANE_SECP256K1_INCLUDE}")
add_library(tolvane::bearssl UNKNOWN IMPORTED)
set_target_properties(tolvane::bearssl PROPERTIES
  IMPORTED_LOCATION "${TOLVANE_BEARSSL_LIB}"
  INTERFACE_INCLUDE_DIRECTORIES "${TOLVANE_BEARSSL_INCLUDE}")
