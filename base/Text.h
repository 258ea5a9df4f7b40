// Text helpers: comparing names and keywords the same way everywhere,
// ASCII letters only, whatever the locale.
#pragma once

#include <string_view>

// S1 against S2, the case of ASCII letters aside: negative when S1 comes
// first, zero when they are the same text, positive when S2 comes first.
int CompareText(std::string_view S1, std::string_view S2);
// True when S1 and S2 are the same text but for the case of ASCII letters.
bool SameText(std::string_view S1, std::string_view S2);
// True when Text ends with SubText, the case of ASCII letters aside.
bool EndsText(std::string_view SubText, std::string_view Text);
