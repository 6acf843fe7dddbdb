/*
 * Converts between the program's code page 936 strings and QString by way of UTF-16; the line and
 * caption helpers wrap those two conversions.
 */
#include "platform/ui/qt_text.h"

#include "platform/codepage.h"

namespace platform::ui::detail {

QString ToQString(std::string_view text) {
  const std::u16string wide = ToWide(text, kCodePageGbk);
  return QString::fromUtf16(wide.data(), static_cast<qsizetype>(wide.size()));
}

std::string FromQString(const QString& text) {
  return FromWide(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()),
                                      static_cast<size_t>(text.size())),
                  kCodePageGbk);
}

QString ToQLines(std::string_view text) {
  QString lines = ToQString(text);
  // CR LF goes first so that its CR does not become a second break: "a\r\nb" becomes "a\nb", not
  // "a\n\nb".
  lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return lines;
}

std::string FromQLines(const QString& text) {
  QString lines = text;
  lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  return FromQString(lines);
}

QString PlainCaption(std::string_view text) {
  QString caption = ToQString(text);
  // "A&B" becomes "A&&B", which the control shows as A&B with no mnemonic; FromPlainCaption undoes
  // this.
  caption.replace(QLatin1Char('&'), QStringLiteral("&&"));
  return caption;
}

std::string FromPlainCaption(const QString& caption) {
  QString text = caption;
  text.replace(QStringLiteral("&&"), QStringLiteral("&"));
  return FromQString(text);
}

}  // namespace platform::ui::detail
