// ScriptJson: a JSON value held in an embedded JavaScript engine and read and
// changed by JavaScript member paths relative to its root variable, such as
// "['aweme_list'][0]['aweme_id']", "user.nickname" or "" (the root itself).
//
// Data and code are kept apart:
// - JSON texts and value texts are data: they enter the engine only as an
//   escaped string literal handed to JSON.parse (or stored as that string),
//   so no text can run as script.
// - Paths, the root variable's name and the expression of SetByEval are
//   JavaScript source by design, evaluated as given: pass only paths that the
//   program itself writes, never text that came from outside.
//
// Texts are code page 936 on both sides; the engine works in Unicode. A
// character that code page 936 cannot hold (an emoji, say) comes out as "?".
//
// Copies share one engine and so one value; Parse gives only the copy it runs
// on a new engine. A value is used on one thread at a time; no locks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/scriptjson/script_engine.h"

namespace foundation {

// The engine's last error as Parse reports it; all empty when there was none.
struct ScriptJsonError {
  int32_t number = 0;       // the engine's error code, non-zero for an error
  std::string source;       // the error's class, e.g. "SyntaxError"
  std::string description;  // the error's message
  std::string helpFile;
  int32_t helpContext = 0;
  std::string text;
  int32_t line = 0;
  int32_t column = 0;
};

class ScriptJson {
 public:
  // No name and no engine until InitScriptJson.
  ScriptJson() = default;
  ScriptJson(const ScriptJson&) = default;
  ScriptJson& operator=(const ScriptJson&) = default;
  ScriptJson(ScriptJson&&) noexcept = default;
  ScriptJson& operator=(ScriptJson&&) noexcept = default;
  ~ScriptJson() = default;

  // Makes a new engine with the helpers and the root {}. False when the
  // engine cannot be made or set up; every operation then gives its empty
  // result.
  bool Init();

  // Makes `text` (a JSON text) the value, in a new engine. True when the value
  // is not null; a text that is not JSON leaves null. `direct` changes nothing.
  bool Parse(std::string_view text, bool direct = false, ScriptJsonError* error = nullptr);

  // Resets the value to {} in the same engine (for every copy).
  bool Clear();

  // The JSON text of the whole value.
  std::string ToText() const;

  // Stores `value` at `path`: a string equal to the text, or, as JSON, the
  // parsed text (empty reads as {}), merged into an object already there.
  // True when the store ran without an error.
  bool SetValue(std::string_view path, std::string_view value, bool asJson = false);

  // Stores at `path` what `expression` evaluates to. `expression` is code.
  bool SetByEval(std::string_view path, std::string_view expression);

  // Puts the root variable in front of a path that lacks it. True when the
  // qualified path names a value that is not null or undefined.
  bool QualifyPath(std::string& path) const;
  bool Exists(std::string_view path) const;

  // 0 null or missing, 1 boolean, 2 number, 4 object, 5 array, 6 string, -1
  // anything else (also a path whose parent is missing).
  int32_t TypeOf(std::string_view path) const;

  // The value's text (its toString), or its JSON text; empty when missing.
  std::string GetText(std::string_view path, bool asJson = false) const;

  // The names of an object's members; returns their number.
  int GetMemberNames(std::vector<std::string>& names, std::string_view path) const;

  // The number of elements of the array at `path`; 0 for anything else.
  int32_t Count(std::string_view path) const;

  // An independent copy of the value at `path`, in its own engine.
  ScriptJson GetObject(std::string_view path) const;

  // Appends (or puts in front) a value to the array at `path`, making the
  // array when there is none. As JSON, a text that is not JSON pushes nothing
  // and gives false.
  bool Push(std::string_view value, std::string_view path, bool asJson = false,
            bool atFront = false);

  ScriptJson GetItemObject(int32_t index, std::string_view path) const;
  // Without asJson only a string element gives a text.
  std::string GetItemText(int32_t index, std::string_view path, bool asJson = false) const;
  bool SetItem(int32_t index, std::string_view path, std::string_view value, bool asJson = false);
  bool RemoveItem(int32_t index, std::string_view path);
  bool Delete(std::string_view path);

  bool SetNumber(std::string_view path, double value);
  double GetNumber(std::string_view path) const;

  std::string GetJson(std::string_view path) const;

  // Another reference to the engine (null when there is none).
  std::shared_ptr<ScriptEngine> GetEngine() const { return engine_; }

  // The strings, numbers and booleans among the members of the object or
  // array at `path` (and of its nested ones when recursive), as texts;
  // returns their number.
  int AllValues(std::vector<std::string>& values, std::string_view path,
                bool recursive = false) const;

  const std::string& Name() const { return name_; }

 private:
  friend bool InitScriptJson(ScriptJson& json);

  ScriptValue Eval(std::string_view code) const;
  bool Ran(std::string_view code) const;
  std::string Text(std::string_view code) const;
  std::string Qualified(std::string_view path) const;
  bool ParseUtf16(std::u16string_view text, ScriptJsonError* error);
  std::string ValueSource(std::string_view value, bool asJson) const;

  std::string name_;  // the root variable, code page 936
  std::shared_ptr<ScriptEngine> engine_;
};

// Names the root variable "da" and makes the engine.
bool InitScriptJson(ScriptJson& json);

}  // namespace foundation
