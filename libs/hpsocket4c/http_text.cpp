/*
 * Pulls one cookie's name and value out of header text and maps HTTP status codes to their usual
 * reason phrases.
 */
#include "libs/hpsocket4c/http_text.h"

#include <ostream>

#include <boost/beast/http/status.hpp>

namespace hpsocket4c {

// Only text before the first ';' counts: " sid = abc ; Path=/" gives "sid" and "abc", while "flag"
// (no '=') and "=x" (empty name) give false.
bool SplitCookie(std::string_view text, std::string* name, std::string* value) {
  std::string_view pair = text.substr(0, text.find(';'));
  const size_t equals = pair.find('=');
  if (equals == std::string_view::npos) return false;
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  std::string_view trimmedName = trim(pair.substr(0, equals));
  if (trimmedName.empty()) return false;
  *name = std::string(trimmedName);
  *value = std::string(trim(pair.substr(equals + 1)));
  return true;
}

const char* StandardReasonPhrase(unsigned status) {
  auto phrase = boost::beast::http::obsolete_reason(boost::beast::http::int_to_status(status));
  // Beast answers "<unknown-status>" for codes it does not know.
  if (phrase.empty() || phrase.front() == '<') return "";
  return phrase.data();
}

}  // namespace hpsocket4c
