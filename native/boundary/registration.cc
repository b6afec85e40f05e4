/*
 * Walks the constant export table once and, for each entry, creates a JavaScript function and then
 * sets it on `exports`. Each step's status is checked, and a failure is delivered without ending
 * the walk.
 */
#include "boundary/registration.h"

#include <cstring>
#include <string>

#include "boundary/callbacks.h"
#include "boundary/delivery.h"
#include "boundary/export_table.h"

namespace tolvane {

napi_value register_exports(napi_env env, napi_value exports) noexcept {
  // Counted by index because export_callback picks the callback by position; the function's data
  // stays null.
  for (std::size_t i = 0; i < kExportTable.size(); ++i) {
    const ExportEntry& entry = kExportTable[i];
    napi_value function = nullptr;
    napi_status status = napi_create_function(env, entry.js_name, std::strlen(entry.js_name),
                                              export_callback(i), nullptr, &function);
    if (status != napi_ok) {
      deliver(env, BoundaryError(status, "Failed to register function `" +
                                             std::string(entry.native_name) + "`"));
      // Without a function handle there is nothing to set.
      continue;
    }
    status = napi_set_named_property(env, exports, entry.js_name, function);
    if (status != napi_ok) {
      deliver(env, BoundaryError(status,
                                 "Failed to register export `" + std::string(entry.js_name) + "`"));
    }
  }
  return exports;
}

}  // namespace tolvane
