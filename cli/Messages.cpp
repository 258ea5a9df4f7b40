#include "Messages.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "base/Platform.h"

String Shown(const String& name) {
  if (std::none_of(name.begin(), name.end(),
                   [](unsigned char c) { return c < 0x20 || c == 0x7F; }))
    return name;
  String quoted = "'";
  bool escaping = false;  // inside $'...'
  for (const unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) {
      if (!escaping) quoted += "'$'";
      escaping = true;
      static constexpr char kLetters[] = "abtnvfr";  // \a = 7 ... \r = 13
      if (c >= 7 && c <= 13) {
        quoted += '\\';
        quoted += kLetters[c - 7];
      } else {
        char octal[5];
        std::snprintf(octal, sizeof octal, "\\%03o", c);
        quoted += octal;
      }
      continue;
    }
    if (escaping) quoted += "''";
    escaping = false;
    if (c == '\'')
      quoted += "'\\''";
    else
      quoted += static_cast<char>(c);
  }
  return quoted + "'";
}

void Report(const String& file, const String& reason) {
  std::fprintf(stderr, "panelconv: %s: %s\n", Shown(file).c_str(), reason.c_str());
}

void WriteStandardOutput(std::string_view bytes) {
  if (const int error = platform::WriteStandardOutput(bytes.data(), bytes.size()))
    throw EWriteError("standard output", SysErrorMessage(error));
}
