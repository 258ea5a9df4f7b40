#include "Text.h"

int CompareText(std::string_view S1, std::string_view S2) {
  // ASCII only: the locale must not decide what a name or keyword means.
  const auto lower = [](char c) {
    return static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
  };
  for (std::size_t i = 0; i < S1.size() && i < S2.size(); ++i)
    if (lower(S1[i]) != lower(S2[i]))
      return lower(S1[i]) < lower(S2[i]) ? -1 : 1;
  return S1.size() == S2.size() ? 0 : S1.size() < S2.size() ? -1 : 1;
}

bool SameText(std::string_view S1, std::string_view S2) {
  return S1.size() == S2.size() && CompareText(S1, S2) == 0;
}

bool EndsText(std::string_view SubText, std::string_view Text) {
  return Text.size() >= SubText.size() &&
         SameText(Text.substr(Text.size() - SubText.size()), SubText);
}
