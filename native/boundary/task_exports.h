// The session module's task functions: the operations run on native threads
// (boundary/task_pool.h) and report back to JavaScript through a thread-safe
// function, so a derivation blocks neither the JavaScript thread nor libuv's
// thread pool. lib/pool.js builds the package's promises on them.
#pragma once

#include <array>
#include <cstddef>

#include "boundary/module.h"

namespace tolvane {

// The functions, registered with register_callbacks, each with a callback of
// its own:
//
//   createTaskPool(threads, memory) -> pool handle
//     A pool that runs at most `threads` (a number from 1 to
//     kMaxTaskThreads) tasks at a time, whose working memory together is at
//     most `memory` bytes (a number from 1 to 2^53 - 1; one task that needs
//     more runs alone: boundary/task_pool.h). Its threads start as tasks need
//     them; collecting the handle, or the end of the environment, stops its
//     tasks and joins its threads.
//   setTaskThreads(pool, threads) -> undefined
//   setTaskMemory(pool, memory) -> undefined
//   runTask(pool, name, onEvent, wantsProgress, arg0, ...) -> task handle
//     Reads the task's arguments as its row of the operation table says
//     (boundary/operation_table.h: the same row as the synchronous function
//     of the same name, so a rejected argument throws that function's
//     error), and from them the working memory it needs, then queues the
//     task (boundary/task.h). `onEvent` is
//     later called on the JavaScript thread as onEvent(event, value, code):
//       0 progress:  value the fraction done, in [0, 1) (only when
//                    wantsProgress; at most every 50 ms)
//       1 resolved:  value the result (a string, or a signer handle)
//       2 rejected:  value the operation's failure message, code its code
//       3 aborted:   abortTask was called before the result was delivered
//       4 closed:    closeTaskPool was called before it was delivered
//     Exactly one of events 1 to 4 comes, last. Until it does, the task keeps
//     the event loop alive.
//   abortTask(pool, task) -> undefined
//     Stops the task of `pool`: a queued one leaves the queue and gets its
//     event 3 at once, without waiting for its turn; a running derivation
//     stops at its next check (about a millisecond) and wipes what it holds.
//   closeTaskPool(pool) -> undefined
//     Stops every queued and running task of the pool as abortTask does,
//     with event 4; the pool takes new tasks as before.
// Misused arguments (not a handle of this module and environment, a name
// that is no task of the table, a number out of its range) throw a TypeError
// with code ERR_INVALID_ARG_TYPE or ERR_INVALID_ARG_VALUE: lib/pool.js checks
// what callers give before they reach here.
extern const std::array<CallbackEntry, 6> kTaskExports;

// The most threads a pool may have.
inline constexpr size_t kMaxTaskThreads = 4096;

}  // namespace tolvane
