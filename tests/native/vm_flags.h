// The kernel's flags for the mapping that holds an address, as
// /proc/self/smaps lists them ("dd": left out of core dumps, "wf": zero pages
// in a forked child). Linux only.
#pragma once

#include <sys/mman.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

namespace tolvane {

// The flags of the mapping containing `address`; empty if none is found.
inline std::set<std::string> vm_flags_of(const void* address) {
  const auto target = reinterpret_cast<uintptr_t>(address);
  std::ifstream smaps("/proc/self/smaps");
  std::string line;
  bool inside = false;
  while (std::getline(smaps, line)) {
    unsigned long long start = 0, end = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx ", &start, &end) == 2) {
      inside = start <= target && target < end;
    } else if (inside && line.rfind("VmFlags:", 0) == 0) {
      std::istringstream words(line.substr(8));
      std::set<std::string> flags;
      for (std::string flag; words >> flag;) flags.insert(flag);
      return flags;
    }
  }
  return {};
}

// Whether advice given to a fresh page shows in its flags. It does not under
// qemu-user, which accepts madvise without passing it on (and whose
// /proc/self/smaps is the emulator's own); tests of the advice skip there.
inline bool page_advice_is_visible() {
#if defined(MADV_DONTDUMP) && defined(MADV_WIPEONFORK)
  void* page = mmap(nullptr, 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (page == MAP_FAILED) return false;
  madvise(page, 4096, MADV_DONTDUMP);
  madvise(page, 4096, MADV_WIPEONFORK);
  const std::set<std::string> flags = vm_flags_of(page);
  munmap(page, 4096);
  return flags.count("dd") && flags.count("wf");
#else
  return false;
#endif
}

}  // namespace tolvane
