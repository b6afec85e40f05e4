# TOLVANE_SYSTEM_LIBS=ON: the system's libsecp256k1 (with the recovery module)
# and BearSSL. BearSSL always as its static archive; libsecp256k1 as its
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

set(tolvane_library_package_secp256k1 "libsecp256k1-dev / brew install secp256k1")
set(tolvane_library_package_bearssl "libbearssl-dev / brew install bearssl")
foreach(library secp256k1 bearssl)
  string(TOUPPER ${library} upper)
  if(NOT TOLVANE_${upper}_INCLUDE OR NOT TOLVANE_${upper}_LIB)
    message(FATAL_ERROR "${library} not found (TOLVANE_SYSTEM_LIBS=ON): "
                        "apt-get install ${tolvane_library_package_${library}}, "
                        "or build without TOLVANE_SYSTEM_LIBS to use third_party/")
  endif()
  add_library(tolvane::${library} UNKNOWN IMPORTED)
  set_target_properties(tolvane::${library} PROPERTIES
    IMPORTED_LOCATION "${TOLVANE_${upper}_LIB}"
    INTERFACE_INCLUDE_DIRECTORIES "${TOLVANE_${upper}_INCLUDE}")
endforeach()
