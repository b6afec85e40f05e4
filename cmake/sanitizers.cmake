# TOLVANE_SANITIZE=address,undefined (or any -fsanitize= list) instruments every
# target that is defined after this file, the addon and the unit tests
# included. A sanitizer report aborts the program, so tests fail on it.
set(TOLVANE_SANITIZE "" CACHE STRING "Sanitizers for every target, e.g. address,undefined")

# TOLVANE_COVERAGE=ON instruments for clang's source-based coverage
# (llvm-profdata / llvm-cov).
option(TOLVANE_COVERAGE "Instrument every target for source-based coverage (clang)" OFF)

if(TOLVANE_SANITIZE)
  add_compile_options(-fsanitize=${TOLVANE_SANITIZE} -fno-sanitize-recover=all
                      -fno-omit-frame-pointer)
  add_link_options(-fsanitize=${TOLVANE_SANITIZE})
endif()

if(TOLVANE_COVERAGE)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "TOLVANE_COVERAGE needs clang")
  endif()
  add_compile_options(-fprofile-instr-generate -fcoverage-mapping)
  add_link_options(-fprofile-instr-generate)
endif()
