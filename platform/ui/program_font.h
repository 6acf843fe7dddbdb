// The font of the program's window and boxes. Their texts are Chinese, and
// the toolkit's default font on a plain Linux desktop has no Chinese glyphs,
// so the program picks a family that has them by itself. Its size is in
// pixels, as the window's places and sizes are.
#pragma once

#include <QFont>
#include <QString>

namespace platform::ui::detail {

// The family the setup script installs; chosen first when it is there.
inline constexpr char kPreferredFamily[] = "WenQuanYi Micro Hei";
inline constexpr int kProgramFontPixels = 12;

// The toolkit's default font in a family that shows the program's texts:
// the default's own when it has Chinese glyphs, else the preferred family,
// else another proportional one with Chinese and Latin glyphs, else any with
// Chinese ones.
QFont ProgramFont();

}  // namespace platform::ui::detail
