// Command lines as a shell reads them back: what the page shows and a C
// source's comment gives is pasted into a terminal, where an unquoted #
// starts a comment, a space splits a name and $HOME is expanded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

/// The shells a command line is written for: POSIX sh (bash, zsh, dash,
/// WSL) and Windows PowerShell.
enum class Shell { Posix, PowerShell };

/// WORD as SHELL takes it back as one word, unchanged: as it is where
/// nothing in it means anything to that shell, single-quoted otherwise (a
/// quote inside written '\'' for POSIX, '' for PowerShell). The empty word
/// is ''.
std::string ShellWord(std::string_view Word, Shell For);

/// WORDS as one command line for SHELL, each a ShellWord, joined by spaces.
std::string ShellCommand(const std::vector<std::string>& Words, Shell For);
