// The session module's one exported symbol. The host calls it once per
// environment (main thread and each worker) that loads the module.
#include <node_api.h>

#include "boundary/host_functions.h"
#include "boundary/module.h"
#include "boundary/signer.h"
#include "boundary/task_exports.h"

extern "C" NAPI_MODULE_EXPORT napi_value napi_register_module_v1(napi_env env, napi_value exports) {
  if (!tolvane::host_functions_ready(env)) return nullptr;
  tolvane::register_operations(env, exports, tolvane::operations(), tolvane::Module::kSession);
  tolvane::register_callbacks(env, exports, tolvane::kSignerExports);
  return tolvane::register_callbacks(env, exports, tolvane::kTaskExports);
}
