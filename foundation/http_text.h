// Text helpers of the HTTP exchange: header lines ("Name: value" joined by
// CR LF) and cookie lists ("a=1; b=2", as in a Cookie request header).
// Texts are code page 936; "trim" removes spaces at both ends, nothing else.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace foundation {

// Capitalises every word of each header name ("content-type: x" becomes
// "Content-Type: x"); lines without a colon are dropped.
std::string NormalizeHeaderNames(std::string_view headerText);
// The first character upper-cased when it is an ASCII letter.
std::string CapitalizeFirst(std::string_view text);
// The trimmed text before / after the first colon; empty without a colon.
std::string HeaderName(std::string_view line);
std::string HeaderValue(std::string_view line);

// "name=value" of every "Set-Cookie:" line that has a ";" after the cookie;
// a cookie without attributes is not collected.
std::string CollectSetCookies(const std::vector<std::string>& lines);
// Received cookies replace sent cookies of the same name, untouched sent ones
// stay, "=deleted" ones go, exact repeats collapse. Both arguments are left
// trimmed; `sent` receives the merged list, which is also returned.
std::string MergeCookies(std::string& sent, std::string& received);
std::string CookieName(std::string_view cookie);
bool HasCookieName(const std::vector<std::string>& cookies, std::string_view name);

// The items of `text`, each at its first occurrence, joined with `separator`.
// splitMode true: items are the pieces between separators; false: characters
// as SplitCharacters sees them.
std::string JoinDistinct(std::string_view text, std::string_view separator, bool splitMode);
// Code page 936 characters: a lead byte >= 0x81 with a following byte, CR LF,
// or any other single byte. Returns the number of elements.
int SplitCharacters(std::string_view text, std::vector<std::string>& out);
// 1-based index of the first element equal to `text`; -1 when absent.
int IndexOfText(const std::vector<std::string>& items, std::string_view text);

namespace detail {
std::string Trim(std::string_view text);
std::vector<std::string> SplitText(std::string_view text, std::string_view separator);
bool ContainsNoCase(std::string_view text, std::string_view part);
}  // namespace detail

}  // namespace foundation
