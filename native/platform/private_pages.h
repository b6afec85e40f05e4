// Advice that keeps anonymous pages holding secrets out of core dumps and out
// of forked children.
#pragma once

#include <cstddef>

namespace tolvane {

// Asks the operating system to leave the whole pages [start, start + length)
// out of core dumps (Linux MADV_DONTDUMP) and to give a forked child zero
// pages in their place (Linux MADV_WIPEONFORK, kernels 4.14 and later).
// `start` is page-aligned and every page in the range belongs to the caller
// alone: the advice stays with the pages, so a page shared with other data
// would drop that data from dumps and zero it in a child. Best effort: a
// system without the advice (macOS; Windows, which has no fork and whose
// crash reports hardenProcess turns away) keeps the pages as they are.
void keep_pages_private(void* start, size_t length);

}  // namespace tolvane
