// One Duktape heap, reached only through protected calls. A script error never
// leaves the engine; a fatal engine error (a bug, never bad input) loses the
// engine instead of ending the process: every later call then fails.
#pragma once

#include <duktape.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace foundation {

// The engine's error: `name` is the error's class ("SyntaxError"), `code` the
// engine's error code (DUK_ERR_...; 0 when the thrown value was no error).
struct ScriptError {
  int32_t code = 0;
  std::string name;     // UTF-8
  std::string message;  // UTF-8
  int32_t line = 0;
};

// What an evaluation gave.
struct ScriptValue {
  bool ok = false;                 // ran to the end without an error
  duk_int_t type = DUK_TYPE_NONE;  // DUK_TYPE_... of the result
  bool truth = false;              // the result as a JavaScript truth value
  double number = 0;               // the result when it is a number
  std::u16string text;             // a string result, or the text of a number or boolean
  ScriptError error;               // when !ok
};

class ScriptEngine {
 public:
  // Null when the heap cannot be made.
  static std::shared_ptr<ScriptEngine> Create();

  ~ScriptEngine();
  ScriptEngine(const ScriptEngine&) = delete;
  ScriptEngine& operator=(const ScriptEngine&) = delete;

  // Evaluates UTF-8 source as global eval code; the result is the value of the
  // last expression statement.
  ScriptValue Eval(std::string_view code);

  // Runs a routine on the raw context under the fatal-error guard, for callers
  // that need the engine's own interface. The routine must leave the value
  // stack as it found it and hold no objects with destructors across calls
  // into the engine. False when the engine is (or becomes) lost.
  using RawRoutine = void (*)(duk_context* ctx, void* data);
  bool WithContext(RawRoutine routine, void* data);

  // True after a fatal engine error; the heap is then kept but never touched.
  bool Lost() const { return lost_; }

 private:
  explicit ScriptEngine(duk_context* ctx) : ctx_(ctx) {}

  duk_context* ctx_;
  bool lost_ = false;
};

namespace detail {

// Duktape hands strings out in extended UTF-8: characters beyond the BMP come
// as CESU-8 surrogate halves (or 4-byte forms for strings made from outside).
// Decodes either into UTF-16; a byte that starts no valid form becomes U+FFFD.
std::u16string EngineTextToUtf16(std::string_view engineText);


}  // namespace detail
}  // namespace foundation
