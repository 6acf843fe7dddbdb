// The text border of the window toolkit: the program's texts are code page 936
// with CR LF line breaks; Qt takes UTF-16 with LF.
#pragma once

#include <QString>

#include <string>
#include <string_view>

namespace platform::ui::detail {

QString ToQString(std::string_view text);
std::string FromQString(const QString& text);

// Multi-line texts: CR LF (and a lone CR) become LF on the way in, LF becomes
// CR LF on the way out.
QString ToQLines(std::string_view text);
std::string FromQLines(const QString& text);

// A caption for a control that reads "&" as a mnemonic marker: shown as typed.
QString PlainCaption(std::string_view text);
std::string FromPlainCaption(const QString& caption);

}  // namespace platform::ui::detail
