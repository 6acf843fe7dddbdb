#include "platform/ui/program_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QGuiApplication>

namespace platform::ui::detail {
namespace {

bool Has(const QString& family, QFontDatabase::WritingSystem system) {
  return QFontDatabase::writingSystems(family).contains(system);
}

// The texts mix Chinese with Latin letters and digits: a family with both
// draws and measures a line in one font.
QString ChineseFamily(const QString& current) {
  if (Has(current, QFontDatabase::SimplifiedChinese)) return current;
  const QString preferred = QString::fromLatin1(kPreferredFamily);
  if (Has(preferred, QFontDatabase::SimplifiedChinese)) return preferred;
  const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
  for (const QString& family : chinese)
    if (!QFontDatabase::isFixedPitch(family) && Has(family, QFontDatabase::Latin)) return family;
  return chinese.isEmpty() ? current : chinese.front();
}

}  // namespace

QFont ProgramFont() {
  QFont font = QGuiApplication::font();
  // The default family is often an alias ("Sans Serif"); ask what it is.
  font.setFamily(ChineseFamily(QFontInfo(font).family()));
  font.setPixelSize(kProgramFontPixels);
  return font;
}

}  // namespace platform::ui::detail
