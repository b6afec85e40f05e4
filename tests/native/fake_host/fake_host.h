// A small stand-in for the Node-API host, so that boundary code can be driven
// into failures that JavaScript cannot provoke (a refused napi_create_function,
// a status past the known table, a pending exception at the wrong moment).
//
// It defines the napi_* functions the boundary calls. Values live in the Host and
// napi_value handles point at them; `JavaScript` functions are C++ scripts. Where
// a real host's behaviour matters to the boundary it is copied: calls that would
// run JavaScript refuse with PendingException while an exception is pending, a
// throwing getter is reported as GenericFailure with the exception pending, and
// references hold only objects, functions and symbols (module API version 8).
#pragma once

#include <node_api.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace fake_host {

class Host;

// A JavaScript function's body: gets the arguments, returns the result, or calls
// Host::throw_value and returns nullptr.
using Script = std::function<napi_value(Host& host, const std::vector<napi_value>& arguments)>;

struct Value {
  napi_valuetype kind = napi_undefined;
  // A string's bytes; for other kinds, what string coercion gives.
  std::string text;
  bool is_error = false;
  // Own properties in creation order, and getters that run a script.
  std::vector<std::pair<std::string, napi_value>> properties;
  std::map<std::string, Script> getters;
  // A native function made with napi_create_function (with the data it was
  // made with), or a scripted one.
  napi_callback callback = nullptr;
  void* data = nullptr;
  Script script;
  // What the fake JSON.stringify does with this value: returns `json` as a
  // string, or undefined when unset; `to_json` (if set) runs instead and may throw.
  std::optional<std::string> json;
  Script to_json;
};

// What calling an exported function gave: its result handle (null after a
// throw) and the exception it left pending (taken and cleared), or null.
struct CallOutcome {
  napi_value result = nullptr;
  napi_value thrown = nullptr;
};

class Host {
 public:
  // Becomes the host that the napi_* functions serve (one at a time).
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  napi_env env();

  // Values.
  napi_value undefined();
  napi_value null();
  napi_value boolean(bool value);
  napi_value number(std::string text);
  napi_value bigint(std::string text);
  napi_value string(std::string bytes);
  napi_value symbol();
  napi_value object(std::optional<std::string> json = std::string("{}"));
  napi_value error(std::string message);
  napi_value function(std::string name, Script script = {});
  napi_value global();
  Value& at(napi_value handle);
  void set_property(napi_value object, std::string name, napi_value value);
  // Returns the own property `name`, or null if there is none.
  napi_value property(napi_value object, std::string_view name);
  std::vector<std::string> property_names(napi_value object);
  // The `message` and `code` properties as text ("" when missing).
  std::string message_of(napi_value value);
  std::string code_of(napi_value value);

  // Exceptions.
  void throw_value(napi_value value);
  napi_value pending_exception() const { return pending_; }
  napi_value take_pending_exception();

  // Makes the `occurrence`-th call (counting from 1, among those after this one)
  // of the Node-API function `name` fail with `status`, doing nothing else.
  void fail(std::string name, napi_status status, int occurrence = 1);

  // The Node-API functions called so far, in order, and how often one was called.
  const std::vector<std::string>& calls() const { return calls_; }
  int count(std::string_view name) const;
  void clear_calls() { calls_.clear(); }

  // References made and not deleted.
  int live_references() const { return static_cast<int>(references_.size()); }

  // Calls `function` (made by napi_create_function) with `arguments`.
  CallOutcome call(napi_value function, std::vector<napi_value> arguments);

  // For the napi_* definitions.
  std::optional<napi_status> enter(const char* name);
  napi_value run_script(napi_value function, const std::vector<napi_value>& arguments);
  napi_ref add_reference(napi_value value);
  std::optional<napi_value> reference_value(napi_ref reference) const;
  bool delete_reference(napi_ref reference);

 private:
  napi_value handle(Value value);

  napi_value pending_ = nullptr;
  std::deque<Value> values_;
  napi_value undefined_ = nullptr;
  napi_value null_ = nullptr;
  napi_value global_ = nullptr;
  std::vector<std::string> calls_;
  std::map<std::string, int, std::less<>> counts_;
  std::map<std::string, std::vector<std::pair<int, napi_status>>, std::less<>> failures_;
  std::map<napi_ref, napi_value> references_;
  std::uintptr_t next_reference_ = 1;
};

// The argument list handed to a callback, and its function's data
// (napi_callback_info points at one).
struct CallInfo {
  std::vector<napi_value> arguments;
  void* data = nullptr;
};

}  // namespace fake_host
