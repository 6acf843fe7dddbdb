// The document's address, domain and title, read and set by script.
#include <string>

#include "foundation/script_literal.h"
#include "page/page_session.h"

namespace page {

namespace {

std::string StringValueOf(PageSession& session, std::string_view script,
                          std::string_view frameHandle, bool rawUtf8) {
  EvaluateResult result;
  session.Evaluate(script, frameHandle, &result, false, rawUtf8);
  return result.stringValue;
}

// The caller's text goes in as an escaped literal, so it can neither end the
// literal nor run as script.
bool AssignInPage(PageSession& session, std::string_view target, std::string_view text,
                  bool isUtf8) {
  const std::string script =
      std::string(target) + "=" + foundation::ScriptStringLiteral(text, isUtf8);
  EvaluateResult result;
  return session.Evaluate(script, {}, &result, isUtf8) == 1 && result.hasException == 0;
}

}  // namespace

std::string PageSession::GetLocationHref(std::string_view frameHandle, bool rawUtf8) {
  return StringValueOf(*this, "window.location.href", frameHandle, rawUtf8);
}

std::string PageSession::GetDocumentDomain(std::string_view frameHandle, bool rawUtf8) {
  return StringValueOf(*this, "document.domain", frameHandle, rawUtf8);
}

std::string PageSession::GetDocumentTitle(bool rawUtf8) {
  return StringValueOf(*this, "document.title", {}, rawUtf8);
}

bool PageSession::SetLocationHref(std::string_view address, bool isUtf8) {
  return AssignInPage(*this, "window.location.href", address, isUtf8);
}

bool PageSession::SetDocumentTitle(std::string_view title, bool isUtf8) {
  return AssignInPage(*this, "document.title", title, isUtf8);
}

}  // namespace page
