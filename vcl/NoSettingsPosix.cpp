// Qt's settings on Linux and other Unix systems are files, both of their
// formats: the folder KeepNoSettings names cannot exist, as /dev/null is
// not a folder, so the file dialog finds nothing and creates nothing.
#include "NoSettings.h"

#include <QSettings>

namespace vcl {

void KeepNoSettings() {
  for (const auto format : {QSettings::NativeFormat, QSettings::IniFormat})
    QSettings::setPath(format, QSettings::UserScope, "/dev/null/no-settings");
}

NoSettingsScope::NoSettingsScope() = default;
NoSettingsScope::~NoSettingsScope() = default;

}  // namespace vcl
