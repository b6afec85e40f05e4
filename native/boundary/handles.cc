#include "boundary/handles.h"

#include <cstdint>
#include <string>

namespace tolvane {

namespace {

// Each registration of a module in an environment has an env of its own, so
// a handle from another copy of the module (another file), or from another
// registration of the same one, carries another tag.
napi_type_tag tag_of(napi_env env, uint64_t kind) {
  return napi_type_tag{kind, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(env))};
}

}  // namespace

std::optional<BoundaryError> adopt_handle(napi_env env, napi_value object, void* data,
                                          napi_finalize finalize, uint64_t kind, const char* what) {
  napi_status status = napi_wrap(env, object, data, finalize, nullptr, nullptr);
  if (status != napi_ok) {
    finalize(env, data, nullptr);
    return BoundaryError(status, std::string("Failed to wrap ") + what);
  }
  const napi_type_tag tag = tag_of(env, kind);
  status = napi_type_tag_object(env, object, &tag);
  if (status != napi_ok) return BoundaryError(status, std::string("Failed to tag ") + what);
  return std::nullopt;
}

std::optional<BoundaryError> handle_data(napi_env env, napi_value value, uint64_t kind,
                                         void** data) {
  *data = nullptr;
  napi_valuetype type = napi_undefined;
  napi_status status = napi_typeof(env, value, &type);
  if (status != napi_ok) return BoundaryError(status, std::string());
  if (type != napi_object) return std::nullopt;
  const napi_type_tag tag = tag_of(env, kind);
  bool tagged = false;
  status = napi_check_object_type_tag(env, value, &tag, &tagged);
  if (status != napi_ok) return BoundaryError(status, std::string());
  if (!tagged) return std::nullopt;
  status = napi_unwrap(env, value, data);
  if (status != napi_ok) return BoundaryError(status, "Failed to unwrap a handle");
  return std::nullopt;
}

}  // namespace tolvane
