// scryptROMix with SSE2, part of every x86-64 CPU.
#if defined(__x86_64__) || defined(_M_X64)

#define TOLVANE_ROMIX_ENTRY scrypt_romix_sse2
#include "crypto/scrypt_romix_x86_body.h"

#endif
