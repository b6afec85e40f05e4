/*
 * Implements the Node-API C functions in memory, so that addon code can be called from a plain C++
 * program. A Host owns the values, and a napi_value is the address of one of them. The functions
 * that take an env find the one live Host through it, log and count the call, and return an
 * injected failure if a test asked for one. Exceptions are a single pending value on the Host:
 * scripts and napi_throw set it, calls that would run JavaScript refuse while it is set, and
 * Host::call hands it to the test.
 */
#include "fake_host/fake_host.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace fake_host {

namespace {

// The live Host, set by the constructor and cleared by the destructor. The C functions reach their
// state through it, without a lock.
Host* current_host = nullptr;

// Aborts when no Host is alive or the env belongs to another one, so a stale env stops the test
// program at once instead of reading a dead object.
Host& host_of(napi_env env) {
  if (current_host == nullptr || env != current_host->env()) std::abort();
  return *current_host;
}

}  // namespace

// Only one Host may exist at a time; a second one aborts. The undefined, null and global values
// are made here once and shared by every later lookup, so their handles stay the same for the
// Host's life.
Host::Host() {
  if (current_host != nullptr) std::abort();
  current_host = this;
  undefined_ = handle(Value{});
  Value null_value;
  null_value.kind = napi_null;
  null_value.text = "null";
  null_ = handle(std::move(null_value));
  global_ = object();
  napi_value json = object();
  // JSON.stringify(value): the value's own `to_json` script or its `json` text.
  napi_value stringify = function("stringify", [](Host& host, const std::vector<napi_value>& args) {
    // Called without arguments, it works on undefined, as in JavaScript.
    Value& value = host.at(args.empty() ? host.undefined() : args[0]);
    // A to_json script wins over fixed json text, which lets a test throw or return something odd
    // from stringify. A value with neither gives undefined, as JSON.stringify does for a function.
    if (value.to_json) return value.to_json(host, args);
    return value.json ? host.string(*value.json) : host.undefined();
  });
  set_property(json, "stringify", stringify);
  set_property(global_, "JSON", json);
}

// Lets the next test construct its own Host.
Host::~Host() { current_host = nullptr; }

// The env is the Host's own address, which is what host_of compares against.
napi_env Host::env() { return reinterpret_cast<napi_env>(this); }

// The handle is the address of the stored element, so values_ must be a container that does not
// move its elements as it grows. Nothing in these functions removes a value, so a handle stays
// usable until the Host is destroyed.
napi_value Host::handle(Value value) {
  values_.push_back(std::move(value));
  return reinterpret_cast<napi_value>(&values_.back());
}

// A plain cast with no check: the handle must be non-null and come from this Host.
Value& Host::at(napi_value handle) { return *reinterpret_cast<Value*>(handle); }

napi_value Host::undefined() { return undefined_; }
napi_value Host::null() { return null_; }
napi_value Host::global() { return global_; }

// For values that are not strings, text holds what napi_coerce_to_string will turn them into.
napi_value Host::boolean(bool value) {
  Value v;
  v.kind = napi_boolean;
  v.text = value ? "true" : "false";
  return handle(std::move(v));
}

// Held as text and never parsed, so the test chooses the exact string form that coercion shows.
napi_value Host::number(std::string text) {
  Value v;
  v.kind = napi_number;
  v.text = std::move(text);
  return handle(std::move(v));
}

napi_value Host::bigint(std::string text) {
  Value v;
  v.kind = napi_bigint;
  v.text = std::move(text);
  return handle(std::move(v));
}

napi_value Host::string(std::string bytes) {
  Value v;
  v.kind = napi_string;
  v.text = std::move(bytes);
  return handle(std::move(v));
}

// Has no text, because napi_coerce_to_string throws for a symbol before it would read one.
napi_value Host::symbol() {
  Value v;
  v.kind = napi_symbol;
  return handle(std::move(v));
}

// Without json, JSON.stringify gives undefined for this object unless a to_json script is set.
napi_value Host::object(std::optional<std::string> json) {
  Value v;
  v.kind = napi_object;
  v.text = "[object Object]";
  v.json = std::move(json);
  return handle(std::move(v));
}

// For the message "x", the text used by coercion is "Error: x" and the message property is "x".
// The text is built first, since the message is moved away afterwards.
napi_value Host::error(std::string message) {
  napi_value e = object();
  at(e).is_error = true;
  at(e).text = "Error: " + message;
  set_property(e, "message", string(std::move(message)));
  return e;
}

napi_value Host::function(std::string name, Script script) {
  Value v;
  v.kind = napi_function;
  v.script = std::move(script);
  napi_value f = handle(std::move(v));
  set_property(f, "name", string(std::move(name)));
  return f;
}

// Replaces a property in place, so a name keeps the position of its first setting: a, b, then a
// again lists as a, b.
void Host::set_property(napi_value object, std::string name, napi_value value) {
  for (auto& [key, held] : at(object).properties) {
    if (key == name) {
      held = value;
      return;
    }
  }
  at(object).properties.emplace_back(std::move(name), value);
}

// Returns nullptr for a missing name, which lets callers tell it from a property holding
// undefined. Getters are not consulted here; only napi_get_named_property runs them.
napi_value Host::property(napi_value object, std::string_view name) {
  for (auto& [key, held] : at(object).properties) {
    if (key == name) return held;
  }
  return nullptr;
}

std::vector<std::string> Host::property_names(napi_value object) {
  std::vector<std::string> names;
  for (auto& entry : at(object).properties) names.push_back(entry.first);
  return names;
}

// A value without a message gives an empty string, the same as an empty message would.
std::string Host::message_of(napi_value value) {
  napi_value message = property(value, "message");
  return message ? at(message).text : std::string();
}

std::string Host::code_of(napi_value value) {
  napi_value code = property(value, "code");
  return code ? at(code).text : std::string();
}

// Overwrites whatever is pending. Keeping the first exception is left to the C functions, which
// refuse before they get here.
void Host::throw_value(napi_value value) { pending_ = value; }

// Reads and clears in one step, so an exception is handed out once; nullptr means none was
// pending.
napi_value Host::take_pending_exception() { return std::exchange(pending_, nullptr); }

// The occurrence counts from now, not from the start: after two calls of a function, occurrence 1
// targets its third. The target is worked out first because the name is moved on the next line.
void Host::fail(std::string name, napi_status status, int occurrence) {
  const int target = count(name) + occurrence;
  failures_[std::move(name)].emplace_back(target, status);
}

int Host::count(std::string_view name) const {
  auto found = counts_.find(name);
  return found == counts_.end() ? 0 : found->second;
}

// Logs and counts the call before looking for a failure, so failed calls count as well. Numbers
// start at 1 and only grow, so each injected failure fires once although its entry stays in the
// list.
std::optional<napi_status> Host::enter(const char* name) {
  calls_.emplace_back(name);
  const int number = ++counts_[name];
  auto found = failures_.find(std::string_view(name));
  if (found == failures_.end()) return std::nullopt;
  for (const auto& [occurrence, status] : found->second) {
    if (occurrence == number) return status;
  }
  return std::nullopt;
}

// A test's script is preferred over the addon's callback, and a function with neither returns
// undefined.
napi_value Host::run_script(napi_value function, const std::vector<napi_value>& arguments) {
  Value& f = at(function);
  if (f.script) return f.script(*this, arguments);
  if (f.callback != nullptr) {
    // Lives on this stack frame, so the callback info is valid only until the callback returns, as
    // with a real host.
    CallInfo info{arguments, f.data};
    return f.callback(env(), reinterpret_cast<napi_callback_info>(&info));
  }
  return undefined();
}

CallOutcome Host::call(napi_value function, std::vector<napi_value> arguments) {
  CallOutcome outcome;
  outcome.result = run_script(function, arguments);
  // Taking the exception also clears it, so the next call starts clean. The result is kept even
  // when something was thrown, so a test should look at thrown first.
  outcome.thrown = take_pending_exception();
  return outcome;
}

napi_ref Host::add_reference(napi_value value) {
  // The reference is a counter value cast to a pointer and is never dereferenced. Numbers are not
  // reused, so a deleted reference cannot come to mean a newer value.
  napi_ref reference = reinterpret_cast<napi_ref>(next_reference_++);
  references_[reference] = value;
  return reference;
}

std::optional<napi_value> Host::reference_value(napi_ref reference) const {
  auto found = references_.find(reference);
  if (found == references_.end()) return std::nullopt;
  return found->second;
}

// False for a reference already deleted, which napi_delete_reference reports as napi_invalid_arg.
bool Host::delete_reference(napi_ref reference) { return references_.erase(reference) == 1; }

}  // namespace fake_host

using fake_host::Host;
using fake_host::Value;

// The start of every fake call: logs it and answers an injected failure.
#define FAKE_ENTER(env)                 \
  Host& host = fake_host::host_of(env); \
  if (auto injected = host.enter(__func__)) return *injected

// Calls that run JavaScript in a real host refuse while an exception is pending.
#define FAKE_REFUSE_WHILE_PENDING() \
  if (host.pending_exception() != nullptr) return napi_pending_exception

extern "C" {

napi_status napi_create_function(napi_env env, const char* utf8name, size_t length,
                                 napi_callback cb, void* data, napi_value* result) {
  FAKE_ENTER(env);
  // Comes after the entry step, so a refused call is still logged and counted, and an injected
  // status takes precedence over the refusal.
  FAKE_REFUSE_WHILE_PENDING();
  if (cb == nullptr || result == nullptr) return napi_invalid_arg;
  *result = host.function(std::string(utf8name, length));
  // The callback and its data are what run_script uses when a function has no script.
  host.at(*result).callback = cb;
  host.at(*result).data = data;
  return napi_ok;
}

napi_status napi_set_named_property(napi_env env, napi_value object, const char* utf8name,
                                    napi_value value) {
  FAKE_ENTER(env);
  FAKE_REFUSE_WHILE_PENDING();
  host.set_property(object, utf8name, value);
  return napi_ok;
}

napi_status napi_get_named_property(napi_env env, napi_value object, const char* utf8name,
                                    napi_value* result) {
  FAKE_ENTER(env);
  FAKE_REFUSE_WHILE_PENDING();
  Value& target = host.at(object);
  // A getter takes precedence over a stored property of the same name.
  auto getter = target.getters.find(utf8name);
  if (getter != target.getters.end()) {
    napi_value got = getter->second(host, {});
    // A real host reports a throwing getter this way, not as PendingException.
    if (got == nullptr) return napi_generic_failure;
    *result = got;
    return napi_ok;
  }
  // A missing property is a success that yields undefined, as in JavaScript.
  napi_value found = host.property(object, utf8name);
  *result = found ? found : host.undefined();
  return napi_ok;
}

napi_status napi_get_cb_info(napi_env env, napi_callback_info cbinfo, size_t* argc,
                             napi_value* argv, napi_value* this_arg, void** data) {
  FAKE_ENTER(env);
  auto* info = reinterpret_cast<fake_host::CallInfo*>(cbinfo);
  // On entry argc is the room in argv, on return the number of arguments passed. With room for 4
  // and 2 passed, the last two slots become undefined and argc is 2; with room for 2 and 3 passed,
  // argv gets the first two and argc is 3, which shows the caller that there were more.
  for (size_t i = 0; i < *argc; ++i) {
    argv[i] = i < info->arguments.size() ? info->arguments[i] : host.undefined();
  }
  *argc = info->arguments.size();
  // Scripts and callbacks are not told their receiver, so this is always undefined.
  if (this_arg != nullptr) *this_arg = host.undefined();
  if (data != nullptr) *data = info->data;
  return napi_ok;
}

napi_status napi_get_value_string_utf8(napi_env env, napi_value value, char* buf, size_t bufsize,
                                       size_t* result) {
  FAKE_ENTER(env);
  const Value& v = host.at(value);
  if (v.kind != napi_string) return napi_string_expected;
  // A null buffer asks for the length alone, without the NUL, so the caller can size its buffer
  // for a second call.
  if (buf == nullptr) {
    *result = v.text.size();
    return napi_ok;
  }
  if (bufsize == 0) return napi_invalid_arg;
  // One byte is kept for the NUL: "abcd" into 4 bytes copies "abc" and reports 3. The cut is by
  // bytes and may fall inside a multi-byte character.
  const size_t copied = std::min(bufsize - 1, v.text.size());
  std::memcpy(buf, v.text.data(), copied);
  buf[copied] = '\0';
  if (result != nullptr) *result = copied;
  return napi_ok;
}

napi_status napi_typeof(napi_env env, napi_value value, napi_valuetype* result) {
  FAKE_ENTER(env);
  *result = host.at(value).kind;
  return napi_ok;
}

napi_status napi_coerce_to_string(napi_env env, napi_value value, napi_value* result) {
  FAKE_ENTER(env);
  FAKE_REFUSE_WHILE_PENDING();
  const Value& v = host.at(value);
  // Leaves a pending exception behind as well as the status, so the caller has to clear it or let
  // it pass on.
  if (v.kind == napi_symbol) {
    host.throw_value(host.error("Cannot convert a Symbol value to a string"));
    return napi_pending_exception;
  }
  *result = v.kind == napi_string ? value : host.string(v.text);
  return napi_ok;
}

napi_status napi_get_global(napi_env env, napi_value* result) {
  FAKE_ENTER(env);
  *result = host.global();
  return napi_ok;
}

napi_status napi_call_function(napi_env env, napi_value recv, napi_value func, size_t argc,
                               const napi_value* argv, napi_value* result) {
  FAKE_ENTER(env);
  FAKE_REFUSE_WHILE_PENDING();
  // The receiver must be given, but it goes no further than this check.
  if (recv == nullptr) return napi_invalid_arg;
  if (host.at(func).kind != napi_function) return napi_function_expected;
  napi_value got = host.run_script(func, std::vector<napi_value>(argv, argv + argc));
  // Nothing was pending on entry, so an exception here came from the function itself. The result
  // is then left unwritten.
  if (host.pending_exception() != nullptr) return napi_pending_exception;
  *result = got;
  return napi_ok;
}

// Allowed while an exception is pending. The length must be the real byte count, and NULs within
// it are kept.
napi_status napi_create_string_utf8(napi_env env, const char* str, size_t length,
                                    napi_value* result) {
  FAKE_ENTER(env);
  *result = host.string(std::string(str, length));
  return napi_ok;
}

napi_status napi_get_undefined(napi_env env, napi_value* result) {
  FAKE_ENTER(env);
  *result = host.undefined();
  return napi_ok;
}

napi_status napi_create_reference(napi_env env, napi_value value, uint32_t initial_refcount,
                                  napi_ref* result) {
  FAKE_ENTER(env);
  const napi_valuetype kind = host.at(value).kind;
  if (kind != napi_object && kind != napi_function && kind != napi_symbol) return napi_invalid_arg;
  // The Host records only whether a reference exists, not a count, so a strong reference with
  // count 1 is the one form accepted.
  if (initial_refcount != 1) return napi_invalid_arg;
  *result = host.add_reference(value);
  return napi_ok;
}

napi_status napi_get_reference_value(napi_env env, napi_ref ref, napi_value* result) {
  FAKE_ENTER(env);
  std::optional<napi_value> value = host.reference_value(ref);
  if (!value) return napi_invalid_arg;
  *result = *value;
  return napi_ok;
}

napi_status napi_delete_reference(napi_env env, napi_ref ref) {
  FAKE_ENTER(env);
  return host.delete_reference(ref) ? napi_ok : napi_invalid_arg;
}

napi_status napi_is_exception_pending(napi_env env, bool* result) {
  FAKE_ENTER(env);
  *result = host.pending_exception() != nullptr;
  return napi_ok;
}

// Must work while an exception is pending, so it has no refusal. With none pending it gives
// undefined rather than failing.
napi_status napi_get_and_clear_last_exception(napi_env env, napi_value* result) {
  FAKE_ENTER(env);
  napi_value taken = host.take_pending_exception();
  *result = taken ? taken : host.undefined();
  return napi_ok;
}

// An error has the kind napi_object like other objects; this flag is what sets it apart.
napi_status napi_is_error(napi_env env, napi_value value, bool* result) {
  FAKE_ENTER(env);
  *result = host.at(value).is_error;
  return napi_ok;
}

napi_status napi_create_error(napi_env env, napi_value code, napi_value msg, napi_value* result) {
  FAKE_ENTER(env);
  if (host.at(msg).kind != napi_string) return napi_string_expected;
  *result = host.error(host.at(msg).text);
  // Without a code the property is absent, and code_of then gives an empty string.
  if (code != nullptr) host.set_property(*result, "code", code);
  return napi_ok;
}

napi_status napi_throw(napi_env env, napi_value error) {
  FAKE_ENTER(env);
  // A second throw is refused, so the first exception is the one the test sees.
  FAKE_REFUSE_WHILE_PENDING();
  host.throw_value(error);
  return napi_ok;
}

// Objects with native data, typed arrays and property tables are not
// modelled: these calls fail, and no test of the host reaches them. They
// exist so that a module using them (the session module's signer) loads.
napi_status napi_create_object(napi_env env, napi_value*) {
  // Even a call that can only fail is logged and counted, and a test can inject a different status
  // for it.
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_define_properties(napi_env env, napi_value, size_t,
                                   const napi_property_descriptor*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_wrap(napi_env env, napi_value, void*, napi_finalize, void*, napi_ref*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_unwrap(napi_env env, napi_value, void**) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_type_tag_object(napi_env env, napi_value, const napi_type_tag*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_check_object_type_tag(napi_env env, napi_value, const napi_type_tag*, bool*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

// The task functions' calls: present so that the session module loads, and
// failing, since no test drives tasks through this host.
napi_status napi_create_double(napi_env env, double, napi_value*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_create_int32(napi_env env, int32_t, napi_value*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

// Answers as if the value were of the wrong type, whatever it really is; napi_get_value_bool does
// the same.
napi_status napi_get_value_double(napi_env env, napi_value, double*) {
  FAKE_ENTER(env);
  return napi_number_expected;
}

napi_status napi_get_value_bool(napi_env env, napi_value, bool*) {
  FAKE_ENTER(env);
  return napi_boolean_expected;
}

// The hook is not stored, so destroying the Host runs none.
napi_status napi_add_env_cleanup_hook(napi_env env, void (*)(void*), void*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_remove_env_cleanup_hook(napi_env env, void (*)(void*), void*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

napi_status napi_create_threadsafe_function(napi_env env, napi_value, napi_value, napi_value,
                                            size_t, size_t, void*, napi_finalize, void*,
                                            napi_threadsafe_function_call_js,
                                            napi_threadsafe_function*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

// Takes no env, so it cannot reach the Host: neither this call nor the release below is logged,
// counted or open to an injected failure.
napi_status napi_call_threadsafe_function(napi_threadsafe_function, void*,
                                          napi_threadsafe_function_call_mode) {
  return napi_generic_failure;
}

napi_status napi_release_threadsafe_function(napi_threadsafe_function,
                                             napi_threadsafe_function_release_mode) {
  return napi_generic_failure;
}

// Succeeds with false, so callers treat every value as something other than a typed array.
napi_status napi_is_typedarray(napi_env env, napi_value, bool* result) {
  FAKE_ENTER(env);
  *result = false;
  return napi_ok;
}

napi_status napi_get_typedarray_info(napi_env env, napi_value, napi_typedarray_type*, size_t*,
                                     void**, napi_value*, size_t*) {
  FAKE_ENTER(env);
  return napi_invalid_arg;
}

// As a real host does: an Error with `message` and, if given, `code`.
napi_status napi_throw_error(napi_env env, const char* code, const char* message) {
  FAKE_ENTER(env);
  FAKE_REFUSE_WHILE_PENDING();
  // The message is required, while a null code just leaves the code property off.
  if (message == nullptr) return napi_invalid_arg;
  napi_value error = host.error(message);
  if (code != nullptr) host.set_property(error, "code", host.string(code));
  host.throw_value(error);
  return napi_ok;
}

// Unlike napi_throw_error, this leaves no exception pending.
napi_status napi_throw_type_error(napi_env env, const char*, const char*) {
  FAKE_ENTER(env);
  return napi_generic_failure;
}

}  // extern "C"
