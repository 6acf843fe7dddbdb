#include "foundation/scriptjson/script_engine.h"

#include <csetjmp>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/codepage.h"

namespace foundation {
namespace {

// Where a fatal engine error returns to: the guard of the call that is running
// on this thread. Every call into an engine runs under such a guard.
thread_local std::jmp_buf* tFatalTarget = nullptr;

void OnFatal(void* /*data*/, const char* /*message*/) {
  if (tFatalTarget != nullptr) std::longjmp(*tFatalTarget, 1);
  // Unreachable: the engine is entered only through Guarded() below.
  std::abort();
}

// A heap that hit a fatal error is in an unknown state: it is neither used nor
// destroyed again, only kept.
void KeepLostHeap(duk_context* ctx) {
  static std::mutex lock;
  static auto* lost = new std::vector<duk_context*>();
  std::lock_guard<std::mutex> hold(lock);
  lost->push_back(ctx);
}

// Runs `routine` with a landing point for a fatal error. No object with a
// destructor lives in this frame between setjmp and a possible longjmp.
bool Guarded(duk_context* ctx, ScriptEngine::RawRoutine routine, void* data) {
  std::jmp_buf target;
  std::jmp_buf* const outer = tFatalTarget;
  tFatalTarget = &target;
  if (setjmp(target) != 0) {
    tFatalTarget = outer;
    return false;
  }
  routine(ctx, data);
  tFatalTarget = outer;
  return true;
}

// Slots that EvalInside leaves on the stack.
enum Slot { kValue, kText, kName, kMessage, kLine, kCode, kSlotCount };

struct EvalJob {
  std::string_view code;
  bool scriptFailed = false;
  ScriptValue* out = nullptr;
};

// Runs inside duk_safe_call: whatever it throws is caught there.
duk_ret_t EvalInside(duk_context* ctx, void* data) {
  auto* job = static_cast<EvalJob*>(data);
  if (duk_peval_lstring(ctx, job->code.data(), job->code.size()) == 0) {
    duk_int_t type = duk_get_type(ctx, -1);
    if (type == DUK_TYPE_STRING) {
      duk_dup(ctx, -1);
    } else if (type == DUK_TYPE_NUMBER || type == DUK_TYPE_BOOLEAN) {
      duk_dup(ctx, -1);
      duk_to_string(ctx, -1);
    } else {
      duk_push_undefined(ctx);
    }
    duk_push_undefined(ctx);
    duk_push_undefined(ctx);
    duk_push_undefined(ctx);
    duk_push_undefined(ctx);
    return kSlotCount;
  }
  job->scriptFailed = true;
  duk_push_undefined(ctx);  // no text
  if (duk_is_object(ctx, -2)) {
    duk_get_prop_string(ctx, -2, "name");
    duk_to_string(ctx, -1);
    duk_get_prop_string(ctx, -3, "message");
    duk_to_string(ctx, -1);
    duk_get_prop_string(ctx, -4, "lineNumber");
  } else {
    duk_push_string(ctx, "Error");
    duk_dup(ctx, -3);  // a thrown non-error value: its text is the message
    duk_to_string(ctx, -1);
    duk_push_undefined(ctx);
  }
  duk_push_int(ctx, duk_get_error_code(ctx, -5));
  return kSlotCount;
}

std::u16string StringAt(duk_context* ctx, duk_idx_t index) {
  duk_size_t length = 0;
  const char* bytes = duk_get_lstring(ctx, index, &length);
  if (bytes == nullptr) return {};
  return detail::EngineTextToUtf16(std::string_view(bytes, length));
}

std::string Utf16ToUtf8(std::u16string_view text) {
  return platform::FromWide(text, platform::kCodePageUtf8);
}

// Runs under the guard: one protected evaluation, its result copied out, the
// stack put back.
void EvalRoutine(duk_context* ctx, void* data) {
  auto* job = static_cast<EvalJob*>(data);
  ScriptValue& out = *job->out;
  const duk_idx_t base = duk_get_top(ctx);
  const duk_int_t rc = duk_safe_call(ctx, EvalInside, job, 0, kSlotCount);
  const duk_idx_t at = duk_get_top(ctx) - kSlotCount;
  if (rc != DUK_EXEC_SUCCESS) {
    // The safe call itself failed (out of memory while reading the error).
    out.ok = false;
    out.error.name = "Error";
    duk_size_t length = 0;
    if (const char* message = duk_get_lstring(ctx, at + kValue, &length)) {
      out.error.message = Utf16ToUtf8(detail::EngineTextToUtf16(std::string_view(message, length)));
    }
  } else if (job->scriptFailed) {
    out.ok = false;
    out.error.name = Utf16ToUtf8(StringAt(ctx, at + kName));
    out.error.message = Utf16ToUtf8(StringAt(ctx, at + kMessage));
    out.error.line =
        duk_is_number(ctx, at + kLine) ? static_cast<int32_t>(duk_get_number(ctx, at + kLine)) : 0;
    out.error.code = static_cast<int32_t>(duk_get_int(ctx, at + kCode));
  } else {
    out.ok = true;
    out.type = duk_get_type(ctx, at + kValue);
    out.number = duk_is_number(ctx, at + kValue) ? duk_get_number(ctx, at + kValue) : 0;
    out.text = StringAt(ctx, at + kText);
    out.truth = duk_to_boolean(ctx, at + kValue) != 0;
  }
  duk_set_top(ctx, base);
}

void DestroyRoutine(duk_context* ctx, void*) {
  duk_destroy_heap(ctx);
}

}  // namespace

std::shared_ptr<ScriptEngine> ScriptEngine::Create() {
  duk_context* ctx = duk_create_heap(nullptr, nullptr, nullptr, nullptr, OnFatal);
  if (ctx == nullptr) return nullptr;
  return std::shared_ptr<ScriptEngine>(new ScriptEngine(ctx));
}

ScriptEngine::~ScriptEngine() {
  if (lost_) return;
  if (!Guarded(ctx_, DestroyRoutine, nullptr)) KeepLostHeap(ctx_);
}

ScriptValue ScriptEngine::Eval(std::string_view code) {
  ScriptValue value;
  EvalJob job{code, false, &value};
  if (!WithContext(EvalRoutine, &job)) {
    value = ScriptValue{};
    value.error.name = "Error";
    value.error.message = "script engine lost";
  }
  return value;
}

bool ScriptEngine::WithContext(RawRoutine routine, void* data) {
  if (lost_) return false;
  if (Guarded(ctx_, routine, data)) return true;
  lost_ = true;
  KeepLostHeap(ctx_);
  return false;
}

namespace detail {

std::u16string EngineTextToUtf16(std::string_view engineText) {
  std::u16string out;
  out.reserve(engineText.size());
  const auto* p = reinterpret_cast<const unsigned char*>(engineText.data());
  const size_t n = engineText.size();
  size_t i = 0;
  while (i < n) {
    const unsigned char lead = p[i];
    size_t extra = 0;
    char32_t c = 0;
    if (lead < 0x80) {
      c = lead;
    } else if (lead >= 0xC0 && lead < 0xE0) {
      extra = 1;
      c = lead & 0x1F;
    } else if (lead >= 0xE0 && lead < 0xF0) {
      extra = 2;
      c = lead & 0x0F;
    } else if (lead >= 0xF0 && lead < 0xF8) {
      extra = 3;
      c = lead & 0x07;
    } else {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    bool whole = i + extra < n;
    for (size_t k = 1; whole && k <= extra; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) whole = false;
    }
    if (!whole) {
      out += u'\xFFFD';
      ++i;
      continue;
    }
    for (size_t k = 1; k <= extra; ++k) c = (c << 6) | (p[i + k] & 0x3F);
    i += extra + 1;
    if (c > 0x10FFFF) {
      out += u'\xFFFD';
    } else if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      // Surrogate halves pass through: a CESU-8 pair becomes a UTF-16 pair.
      out += static_cast<char16_t>(c);
    }
  }
  return out;
}

}  // namespace detail
}  // namespace foundation
