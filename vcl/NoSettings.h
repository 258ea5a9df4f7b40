// The window keeps no state between runs. Qt's file dialog would: it reads
// its last folders, history, sidebar and column widths from the settings
// every Qt program of the user shares (organisation "QtProject") when its
// widgets are made, and saves them there when it is destroyed, with no
// option to stop it. Where those settings live differs by system, and so
// does the way to keep them from reaching anything: one file a system.
#pragma once

namespace vcl {

// Once, after the application object exists: settings kept in files (all
// of them on Linux) go to a folder that cannot exist, so there is nothing
// to read and nowhere to write.
void KeepNoSettings();

// Around the making and the destruction of a Qt dialog: what Qt reads and
// writes of the user's settings in the meantime reaches nothing that
// outlives the scope (Windows: the registry; elsewhere nothing to do).
class NoSettingsScope {
 public:
  NoSettingsScope();
  ~NoSettingsScope();
  NoSettingsScope(const NoSettingsScope&) = delete;
  NoSettingsScope& operator=(const NoSettingsScope&) = delete;

 private:
  void* redirected_ = nullptr;
};

}  // namespace vcl
