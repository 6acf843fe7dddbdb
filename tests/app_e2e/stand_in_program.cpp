#include "tests/app_e2e/stand_in_program.h"

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>

#include "foundation/text.h"
#include "platform/ini_file.h"
#include "tests/support/chromium.h"

namespace apptest {

bool PrepareStandInFolder(const testsupport::TempDir& folder, const testsupport::PlatformSite& site,
                          const testsupport::MakerServer& maker) {
  const std::string settings = folder.Sub("settings.ini");
  return maker.WriteCaFile(folder.Sub("maker-ca.pem")) &&
         folder.WriteFile("update.exe", "#!/bin/sh\nexit 0\n", true) &&
         platform::WriteIniText(settings, "Server", "Host", maker.Host()) &&
         platform::WriteIniText(settings, "Server", "CaFile", "maker-ca.pem") &&
         platform::WriteIniText(settings, "Platform", "StartUrl", site.StartUrl()) &&
         platform::WriteIniText(settings, "Platform", "Origin", site.Origin()) &&
         platform::WriteIniText(settings, "Browser", "ExtraSwitches",
                                testsupport::HeadlessLaunchSwitches());
}

void ClickButton(std::string_view name) {
  QWidget* top = nullptr;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (widget->objectName() == QStringLiteral("Quorvik")) top = widget;
  ASSERT_NE(top, nullptr);
  auto* button = top->findChild<QAbstractButton*>(QString::fromUtf8(foundation::AnsiToUtf8(name)));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

}  // namespace apptest
