// Qt's settings on Windows: the native ones, which Qt's file dialog uses
// (QSettings(UserScope, "QtProject")), are the registry,
// HKEY_CURRENT_USER\Software\QtProject, and QSettings::setPath does not
// reach them; nor does a default format of our own, since the dialog names
// the native format itself. Around the dialog's making and destruction,
// HKEY_CURRENT_USER of this process (RegOverridePredefKey, meant for
// exactly this: seeing what a component would write without letting it)
// stands for an empty volatile key of its own. Qt finds no saved state in
// it, and cannot keep any there: Qt creates its keys non-volatile, which a
// volatile key refuses as children (ERROR_CHILD_MUST_BE_VOLATILE), and the
// key itself is never on disk and is deleted when the scope ends. Any other
// thread that reads HKEY_CURRENT_USER in those moments (the shell, for a
// file's icon) sees an empty key and its defaults.
#include "NoSettings.h"

#include <QCoreApplication>
#include <QSettings>
#include <windows.h>

#include <cwchar>

namespace vcl {

void KeepNoSettings() {
  // No part of Qt keeps user settings in files on Windows, but should one,
  // a folder beneath the program's own file cannot be made.
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                     QCoreApplication::applicationFilePath() + QStringLiteral("/no-settings"));
}

namespace {

// One key a process: two windows open at once do not share it.
void KeyName(wchar_t (&name)[64]) {
  std::swprintf(name, 64, L"Software\\panelconv-no-settings-%lu",
                static_cast<unsigned long>(GetCurrentProcessId()));
}

}  // namespace

NoSettingsScope::NoSettingsScope() {
  wchar_t name[64];
  KeyName(name);
  HKEY key = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, name, 0, nullptr, REG_OPTION_VOLATILE,
                      KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS)
    return;  // a registry that refuses this key most likely refuses Qt's
             // too; the dialog opens all the same
  if (RegOverridePredefKey(HKEY_CURRENT_USER, key) != ERROR_SUCCESS) {
    RegCloseKey(key);
    RegDeleteKeyW(HKEY_CURRENT_USER, name);
    return;
  }
  redirected_ = key;
}

NoSettingsScope::~NoSettingsScope() {
  if (!redirected_) return;
  RegOverridePredefKey(HKEY_CURRENT_USER, nullptr);
  HKEY key = static_cast<HKEY>(redirected_);
  // Whatever volatile keys a component made in it go with it.
  RegDeleteTreeW(key, nullptr);
  RegCloseKey(key);
  wchar_t name[64];
  KeyName(name);
  RegDeleteKeyW(HKEY_CURRENT_USER, name);
}

}  // namespace vcl
