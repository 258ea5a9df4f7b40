// File identity (base/FileIdentity.h) on Windows, which has no inode in
// st_ino: the volume's serial and the file's index, as
// GetFileInformationByHandle gives them (WindowsFiles.cpp).
#include <string>

#include "FileIdentity.h"
#include "Paths.h"
#include "WindowsFiles.h"

namespace win = platform::windows;

namespace {
String IndexIdentity(const win::NameFacts& facts) {
  return "file " + std::to_string(facts.volume) + ":" + std::to_string(facts.index);
}
}  // namespace

String DescriptorIdentity(int Descriptor) {
  // A console or NUL behind standard output still takes only what is sent
  // to standard output.
  win::NameFacts facts;
  if (!win::ExamineDescriptor(Descriptor, facts)) return "descriptor " + std::to_string(Descriptor);
  return IndexIdentity(facts);
}

String FileIdentity(const String& FileName) {
  if (FileName.empty()) return "";
  if (const auto descriptor = paths::OwnDescriptor(FileName)) return DescriptorIdentity(*descriptor);
  const win::NameFacts facts = win::Examine(FileName);
  if (facts.kind == win::NameFacts::kStream) return "";
  if (facts.kind == win::NameFacts::kFile || facts.kind == win::NameFacts::kDirectory)
    return IndexIdentity(facts);
  // Not there yet: by its full path.
  return "path " + win::FullPath(FileName);
}
