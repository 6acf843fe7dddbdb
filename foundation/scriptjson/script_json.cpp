/*
 * Keeps a JSON value as the root variable of a script engine, and reads or changes it by building
 * JavaScript source from member paths and running that source. Eval converts the source from code
 * page 936 to UTF-8, and Text converts results back. Init loads the helpers of kSupportScript and
 * sets the root to {}; ParseUtf16 calls Init again, so every parse gets a fresh engine. Most
 * public methods first pass their path through QualifyPath to put the root name in front, then
 * splice it into one expression. Ran reports only whether that expression ran; Truth also needs it
 * to give a true value.
 */
#include "foundation/scriptjson/script_json.h"

#include <charconv>
#include <limits>

#include "foundation/script_literal.h"
#include "platform/codepage.h"

namespace foundation {
namespace {

// Helpers every engine gets. The engine's own JSON object does the parsing and
// writing; nothing here evaluates text.
constexpr std::string_view kSupportScript = R"js(
function get__nodeValue(str_json, recursion) {
  var tag = Object.prototype.toString.call(str_json);
  // A string would be walked character by character: only containers hold values.
  if (tag != '[object Object]' && tag != '[object Array]') return str_all;
  for (var k in str_json) {
    var t = Object.prototype.toString.call(str_json[k]);
    if (t == '[object Object]' || t == '[object Array]') {
      if (recursion) get__nodeValue(str_json[k], recursion);
    } else if (t == '[object String]' || t == '[object Number]' || t == '[object Boolean]') {
      str_all.push(str_json[k]);
    }
  }
  return str_all;
}
function get__count(c) {
  return Object.prototype.toString.call(c) == '[object Array]' ? c.length : 0;
}
function get__name_All(a) {
  if (Object.prototype.toString.call(a) != '[object Object]') return '';
  var names = [];
  for (var k in a) {
    if (typeof a[k] != 'function') names.push(k);
  }
  return names.join('\r\n');
}
function get__extend(target, source) {
  if (Object.prototype.toString.call(target) == '[object Array]') {
    for (var i = 0; i < source.length; i++) target.push(source[i]);
    return target;
  }
  for (var k in source) {
    if (k == '__proto__') {
      // A member of that name is data: assigning it would swap the prototype.
      Object.defineProperty(target, k,
          {value: source[k], writable: true, enumerable: true, configurable: true});
      continue;
    }
    var t = typeof target[k];
    if (t == 'object' && target[k] !== null) {
      target[k] = get__extend(target[k], source[k]);
    } else if (t != 'function') {
      target[k] = source[k];
    }
  }
  return target;
}
)js";

// Joins the values collected by get__nodeValue into one text that SplitInto cuts apart again, so a
// value that itself contains this sequence comes back as two pieces.
constexpr char kValuesSeparator[] = "[#values-separator#]";

// An expression that failed counts as false whatever its truth field holds.
bool Truth(const ScriptValue& value) {
  return value.ok && value.truth;
}

std::string ToCodePage936(std::u16string_view text) {
  return platform::FromWide(text, platform::kCodePageGbk);
}

std::u16string FromCodePage936(std::string_view text) {
  return platform::ToWide(text, platform::kCodePageGbk);
}

// Every piece before a separator counts, also an empty one; the piece after
// the last separator only when it is not empty.
int SplitInto(std::vector<std::string>& out, std::string_view text, std::string_view separator) {
  out.clear();
  size_t start = 0;
  for (size_t at; (at = text.find(separator, start)) != std::string_view::npos;
       start = at + separator.size()) {
    out.emplace_back(text.substr(start, at - start));
  }
  // With "\r\n" as separator, "a\r\n\r\nb" gives a, an empty piece and b (3), while "a\r\n" gives
  // only a and "" gives 0 pieces, so a trailing empty value is lost.
  if (start < text.size()) out.emplace_back(text.substr(start));
  return static_cast<int>(out.size());
}

std::string NumberSource(double value) {
  char buffer[64];
  auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
  return std::string(buffer, result.ptr);
}

}  // namespace

// The name must be set before Init builds "var da = {}", and ParseUtf16 returns false on an object
// that has never had an engine.
bool InitScriptJson(ScriptJson& json) {
  json.name_ = "da";
  return json.Init();
}

bool ScriptJson::Init() {
  // engine_ is overwritten with whatever Create returns, so copies made earlier keep their old
  // engine, and a null result leaves this object with no engine.
  engine_ = ScriptEngine::Create();
  if (!engine_) return false;
  // The helpers are defined first; the root declaration runs only when they loaded, since && stops
  // at the first failure.
  return Ran(kSupportScript) && Ran("var " + name_ + " = {}");
}

ScriptValue ScriptJson::Eval(std::string_view code) const {
  if (!engine_) return {};
  // Source stays in code page 936 on this side and is converted to UTF-8 only here, at the
  // engine's boundary.
  return engine_->Eval(platform::GbkToUtf8(code));
}

bool ScriptJson::Ran(std::string_view code) const {
  return Eval(code).ok;
}

std::string ScriptJson::Text(std::string_view code) const {
  ScriptValue value = Eval(code);
  // A failed expression gives the empty text, the same as an expression whose text is empty, so
  // callers cannot tell the two apart.
  return value.ok ? ToCodePage936(value.text) : std::string();
}

bool ScriptJson::Parse(std::string_view text, bool /*direct*/, ScriptJsonError* error) {
  // The code page 936 text is widened first, so the literal carries the characters the engine will
  // see.
  return ParseUtf16(FromCodePage936(text), error);
}

bool ScriptJson::ParseUtf16(std::u16string_view text, ScriptJsonError* error) {
  if (error != nullptr) *error = ScriptJsonError{};
  if (!engine_) return false;
  // Every parse starts afresh; copies made before keep the old engine.
  if (!Init()) return false;
  // Overrides the {} that Init just set, so a rejected text leaves null and the final check
  // reports false.
  Ran("var " + name_ + " = null");
  // The text reaches JSON.parse only as an escaped string literal; a syntax error makes the whole
  // assignment fail, and the root keeps its null.
  ScriptValue parsed = Eval(name_ + " = JSON.parse(" + ScriptStringLiteral(text) + ")");
  if (error != nullptr && !parsed.ok) {
    // An error reported with code 0 still gets DUK_ERR_ERROR, so number is non-zero for every
    // failed parse.
    error->number = parsed.error.code != 0 ? parsed.error.code : DUK_ERR_ERROR;
    error->source = platform::Utf8ToGbk(parsed.error.name);
    error->description = platform::Utf8ToGbk(parsed.error.message);
    error->line = parsed.error.line;
  }
  // The JSON text "null" parses without error but still gives false here.
  return Truth(Eval(name_ + " != null"));
}

bool ScriptJson::Clear() {
  // Returns the truth of the assigned {}, which is truthy, so this is true whenever the assignment
  // ran.
  return Truth(Eval(name_ + " = {}"));
}

std::string ScriptJson::ToText() const {
  return Text("JSON.stringify(" + name_ + ")");
}

std::string ScriptJson::ValueSource(std::string_view value, bool asJson) const {
  // Without asJson the text becomes a string literal, so "12" is stored as the string "12", not as
  // a number.
  if (!asJson) return ScriptStringLiteral(FromCodePage936(value));
  // An empty JSON text would make JSON.parse throw, so it is read as an empty object instead.
  if (value.empty()) return "JSON.parse('{}')";
  return "JSON.parse(" + ScriptStringLiteral(FromCodePage936(value)) + ")";
}

bool ScriptJson::SetValue(std::string_view path, std::string_view value, bool asJson) {
  std::string p(path);
  // QualifyPath both adds the root name and tells whether a value is already there, which decides
  // between merging and replacing below.
  const bool exists = QualifyPath(p);
  const std::string source = ValueSource(value, asJson);
  // Merges only a JSON value into an existing plain object: get__extend recurses into members that
  // are objects on both sides, so {"a":1,"b":{"c":2}} extended with {"b":{"d":3}} gives
  // {"a":1,"b":{"c":2,"d":3}}. Every other case replaces the value.
  if (asJson && exists && Text("Object.prototype.toString.call(" + p + ")") == "[object Object]") {
    return Ran(p + " = get__extend(" + p + ", " + source + ")");
  }
  return Ran(p + " = " + source);
}

bool ScriptJson::SetByEval(std::string_view path, std::string_view expression) {
  // The expression is spliced in as source, not as a literal, so it runs as code inside eval.
  return Ran(Qualified(path) + " = eval(" + std::string(expression) + ")");
}

bool ScriptJson::QualifyPath(std::string& path) const {
  // A path that already begins with the root name is kept as written only when it names a value;
  // otherwise it is prefixed like any other path, so a missing "da.x" becomes "da.da.x".
  if (path.starts_with(name_) && Truth(Eval(path + " != null"))) return true;
  if (path.empty()) {
    path = name_;
  } else if (path.front() == '[') {
    path.insert(0, name_);
  } else {
    path.insert(0, name_ + ".");
  }
  // != null is false for both null and undefined, and an expression that throws, such as one
  // through a missing parent, also counts as absent through Truth.
  return Truth(Eval(path + " != null"));
}

std::string ScriptJson::Qualified(std::string_view path) const {
  std::string p(path);
  // The existence result is dropped because callers need only the prefixed path.
  QualifyPath(p);
  return p;
}

bool ScriptJson::Exists(std::string_view path) const {
  std::string p(path);
  return QualifyPath(p);
}

int32_t ScriptJson::TypeOf(std::string_view path) const {
  const std::string p = Qualified(path);
  // Null and undefined are caught here first; when a parent is missing, this Eval throws, the tag
  // query below fails too, and the result is -1.
  if (Truth(Eval(p + " == null"))) return 0;
  const std::string tag = Text("Object.prototype.toString.call(" + p + ")");
  if (tag == "[object String]") return 6;
  if (tag == "[object Array]") return 5;
  if (tag == "[object Object]") return 4;
  if (tag == "[object Number]") return 2;
  if (tag == "[object Boolean]") return 1;
  return -1;
}

std::string ScriptJson::GetText(std::string_view path, bool asJson) const {
  const std::string p = Qualified(path);
  // Without asJson, toString is used, so an array [1,2] reads as "1,2" and an object as "[object
  // Object]".
  return asJson ? Text("JSON.stringify(" + p + ")") : Text(p + ".toString()");
}

int ScriptJson::GetMemberNames(std::vector<std::string>& names, std::string_view path) const {
  // get__name_All joins the non-function member names with "\r\n"; anything but a plain object
  // gives "", which splits into 0 names.
  return SplitInto(names, Text("get__name_All(" + Qualified(path) + ")"), "\r\n");
}

int32_t ScriptJson::Count(std::string_view path) const {
  ScriptValue value = Eval("get__count(" + Qualified(path) + ")");
  // The engine's number is checked before the cast: a NaN fails the >= 0 test and gives 0, and a
  // length above INT32_MAX is clamped rather than converted out of range.
  if (!value.ok || value.type != DUK_TYPE_NUMBER) return 0;
  if (!(value.number >= 0)) return 0;
  if (value.number > std::numeric_limits<int32_t>::max())
    return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(value.number);
}

ScriptJson ScriptJson::GetObject(std::string_view path) const {
  ScriptJson copy;
  InitScriptJson(copy);
  // Handed over in Unicode, so the copy keeps what code page 936 cannot hold.
  ScriptValue json = Eval("JSON.stringify(" + Qualified(path) + ")");
  // A failed stringify hands over the empty text, which JSON.parse rejects, so the copy still has
  // its own engine but its root is null.
  copy.ParseUtf16(json.ok ? json.text : std::u16string(), nullptr);
  return copy;
}

bool ScriptJson::Push(std::string_view value, std::string_view path, bool asJson, bool atFront) {
  const std::string p = Qualified(path);
  // The type check and the push run as one script, so a value that is not an array, an object say,
  // is first replaced by a new array; when the JSON text then fails to parse, the replacement has
  // already happened.
  return Ran("if (Object.prototype.toString.call(" + p + ") != '[object Array]') { " + p +
             " = new Array() } " + p + (atFront ? ".unshift(" : ".push(") +
             ValueSource(value, asJson) + ")");
}

ScriptJson ScriptJson::GetItemObject(int32_t index, std::string_view path) const {
  ScriptJson copy;
  InitScriptJson(copy);
  // The index is written into the source as decimal digits, so a negative index names a member
  // such as "-1" rather than counting from the end.
  ScriptValue json = Eval("JSON.stringify(" + Qualified(path) + "[" + std::to_string(index) + "])");
  copy.ParseUtf16(json.ok ? json.text : std::u16string(), nullptr);
  return copy;
}

std::string ScriptJson::GetItemText(int32_t index, std::string_view path, bool asJson) const {
  const std::string item = Qualified(path) + "[" + std::to_string(index) + "]";
  if (asJson) return Text("JSON.stringify(" + item + ")");
  ScriptValue value = Eval(item);
  // Numbers and booleans give "" here; asJson gives their JSON text instead.
  return value.ok && value.type == DUK_TYPE_STRING ? ToCodePage936(value.text) : std::string();
}

bool ScriptJson::SetItem(int32_t index, std::string_view path, std::string_view value,
                         bool asJson) {
  // An index past the end makes the array longer, leaving holes in between.
  return Ran(Qualified(path) + "[" + std::to_string(index) + "] = " + ValueSource(value, asJson));
}

bool ScriptJson::RemoveItem(int32_t index, std::string_view path) {
  // splice returns the removed elements as an array, which is always truthy, so this is true
  // whenever the call ran, even when the index lies past the end and nothing was removed.
  return Truth(Eval(Qualified(path) + ".splice(" + std::to_string(index) + ", 1)"));
}

bool ScriptJson::Delete(std::string_view path) {
  // delete also gives true for a member that was never there; only an expression that throws, such
  // as one through a missing parent, gives false.
  return Truth(Eval("delete " + Qualified(path)));
}

bool ScriptJson::SetNumber(std::string_view path, double value) {
  // The shortest text that reads back as the same number; NaN and the
  // infinities have no JSON form and fail.
  return Ran(Qualified(path) + " = " + NumberSource(value));
}

double ScriptJson::GetNumber(std::string_view path) const {
  ScriptValue value = Eval(Qualified(path));
  // A value of any other type, or a missing one, reads as 0, the same as a stored 0.
  return value.ok && value.type == DUK_TYPE_NUMBER ? value.number : 0;
}

std::string ScriptJson::GetJson(std::string_view path) const {
  return Text("JSON.stringify(" + Qualified(path) + ")");
}

int ScriptJson::AllValues(std::vector<std::string>& values, std::string_view path,
                          bool recursive) const {
  const std::string p = Qualified(path);
  // str_all is a global that get__nodeValue appends to, so it is reset before each walk; otherwise
  // the previous call's values would remain.
  Ran("var str_all = new Array()");
  // A path that is neither object nor array leaves str_all empty, giving 0 values.
  Ran("get__nodeValue(" + p + ", " + (recursive ? "true" : "false") + ")");
  // join turns numbers and booleans into texts, so [1,true,"x"] gives "1", "true" and "x".
  return SplitInto(values, Text(std::string("str_all.join('") + kValuesSeparator + "')"),
                   kValuesSeparator);
}

}  // namespace foundation
