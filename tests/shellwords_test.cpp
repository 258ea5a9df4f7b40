// Command lines as shells read them back: each POSIX form, run by sh, gives
// back exactly the words it was made of; the PowerShell form follows
// PowerShell's quoting rules, a table of them (no PowerShell here to run).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/ShellWords.h"

namespace {

// The words sh -c makes of LINE, as printf gives them back, one a line.
std::vector<std::string> WordsOfSh(const std::string& line) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(fds[1], STDOUT_FILENO);
    close(fds[0]);
    close(fds[1]);
    const std::string script = "printf '%s\\0' " + line;
    execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) out.append(buffer, std::size_t(n));
  close(fds[0]);
  waitpid(pid, nullptr, 0);
  std::vector<std::string> words;
  for (std::size_t at = 0, end; (end = out.find('\0', at)) != std::string::npos; at = end + 1)
    words.push_back(out.substr(at, end - at));
  return words;
}

const std::vector<std::string> kAwkward = {
    "my photo.png", "it's.png", "$HOME.png", "-rf.png", "#1.png", "a;b.png", "a&b|c.png",
    "`date`.png", "\"quoted\".png", "a\nb.png", "*.png", "~/x.png", "x~.png", "(1).png",
    "{a,b}.png", "a\\b.png", "", "caf\xC3\xA9.png", "\xE2\x80\x98q\xE2\x80\x99.png", "#204060",
    "4,0", "100%.png", "a=b", "plain-name_1.png"};

TEST(ShellWords, EachPosixFormIsReadBackAsItsWords) {
  const std::string line = ShellCommand(kAwkward, Shell::Posix);
  EXPECT_EQ(WordsOfSh(line), kAwkward) << line;
  for (const std::string& word : kAwkward) EXPECT_EQ(WordsOfSh(ShellWord(word, Shell::Posix)),
                                                     std::vector<std::string>{word}) << word;
}

TEST(ShellWords, PlainWordsStayAsTheyAre) {
  for (const char* word : {"--fit", "--crop", "4,0", "logo.png", "dir/a-b_c.txt", "a=b", "x~"})
    EXPECT_EQ(ShellWord(word, Shell::Posix), word);
  for (const char* word : {"--fit", "logo.png", "dir/a-b_c.txt", "-rf.png"})
    EXPECT_EQ(ShellWord(word, Shell::PowerShell), word);
}

// PowerShell's argument mode: in single quotes nothing is special but the
// single quote, which is doubled, and the typographic single quotes, which
// PowerShell takes for it too; unquoted, a space splits, # starts a comment,
// $ and ` expand, ; | & end the command, , makes an array, @ splats, ( { <
// > " begin something else.
TEST(ShellWords, PowerShellFormsFollowItsQuotingRules) {
  const struct {
    const char* word;
    const char* form;
  } table[] = {
      {"my photo.png", "'my photo.png'"},
      {"it's.png", "'it''s.png'"},
      {"$HOME.png", "'$HOME.png'"},
      {"#1.png", "'#1.png'"},
      {"#204060", "'#204060'"},
      {"4,0", "'4,0'"},
      {"a;b.png", "'a;b.png'"},
      {"a&b|c.png", "'a&b|c.png'"},
      {"`x.png", "'`x.png'"},
      {"@x.png", "'@x.png'"},
      {"(1).png", "'(1).png'"},
      {"{a}.png", "'{a}.png'"},
      {"<a>.png", "'<a>.png'"},
      {"\"q\".png", "'\"q\".png'"},
      {"%x.png", "'%x.png'"},
      {"", "''"},
      {"\xE2\x80\x98q\xE2\x80\x99.png", "'\xE2\x80\x98\xE2\x80\x98q\xE2\x80\x99\xE2\x80\x99.png'"},
      {"\xE2\x80\x9Aq.png", "'\xE2\x80\x9A\xE2\x80\x9Aq.png'"},
      {"caf\xC3\xA9.png", "'caf\xC3\xA9.png'"},
  };
  for (const auto& row : table) EXPECT_EQ(ShellWord(row.word, Shell::PowerShell), row.form) << row.word;
}

}  // namespace
