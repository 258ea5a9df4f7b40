#include "ShellWords.h"

namespace {

bool Plain(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '_' || c == '-' || c == '.' || c == '/' || c == '+' || c == ':' || c == '=';
}

// True where SHELL would read WORD as something else than itself. For
// POSIX, anything but letters, digits and _-./+:=,%@ (and ~ only past the
// start, where it is not a home folder). For PowerShell's argument mode,
// also the comma (an array), and @ and % are left quoted too: @ starts a
// splat, and both are aliases at a word's start.
bool NeedsQuotes(std::string_view word, Shell shell) {
  if (word.empty()) return true;
  for (std::size_t i = 0; i < word.size(); ++i) {
    const char c = word[i];
    if (Plain(c)) continue;
    if (shell == Shell::Posix && (c == ',' || c == '%' || c == '@' || (c == '~' && i > 0)))
      continue;
    return true;
  }
  return false;
}

}  // namespace

std::string ShellWord(std::string_view Word, Shell For) {
  if (!NeedsQuotes(Word, For)) return std::string(Word);
  std::string quoted = "'";
  for (std::size_t i = 0; i < Word.size(); ++i) {
    const char c = Word[i];
    if (c == '\'') {
      quoted += For == Shell::Posix ? "'\\''" : "''";
      continue;
    }
    // PowerShell takes the typographic single quotes (U+2018 to U+201B,
    // E2 80 98 to 9B in UTF-8) for ' as well: each is doubled as ' is.
    if (For == Shell::PowerShell && Word.substr(i, 2) == "\xE2\x80" && i + 2 < Word.size() &&
        static_cast<unsigned char>(Word[i + 2]) >= 0x98 &&
        static_cast<unsigned char>(Word[i + 2]) <= 0x9B) {
      quoted.append(Word.substr(i, 3)).append(Word.substr(i, 3));
      i += 2;
      continue;
    }
    quoted += c;
  }
  return quoted + "'";
}

std::string ShellCommand(const std::vector<std::string>& Words, Shell For) {
  std::string line;
  for (const std::string& word : Words) {
    if (!line.empty()) line += ' ';
    line += ShellWord(word, For);
  }
  return line;
}
