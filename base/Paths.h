// What the safe save, the stream detection and the file identity share
// about paths: their folder and name, where their links lead, and which of
// this process's descriptors a name stands for. Internal to base/.
#pragma once

#include <sys/stat.h>

#include <optional>

#include "System.h"

namespace paths {

/// The folder of PATH ("." for a bare name, "/" for one in the root).
String DirectoryOf(const String& path);
/// The last part of PATH.
String NameOf(const String& path);

/// Follows symbolic links, so that saving through a link replaces the file
/// it names and leaves the link in place; a dangling link gives the path it
/// names. 0, with EXISTS telling whether the final path is there and ST
/// describing it, or the error.
int ResolveLinks(String& path, struct stat& st, bool& exists);

/// The descriptor of this process a name stands for, when it is its /proc
/// entry or links to one (/dev/stdout, /dev/fd/N). Such a link cannot be
/// followed by its text when the descriptor is a pipe or a socket.
std::optional<int> OwnDescriptor(const String& name);

}  // namespace paths
