/*
 * Copies a sentence while putting ready-made strings in place of its "{}", left to right, until
 * either the holes or the strings run out.
 */
#include "Refusals.h"

namespace refusal_detail {

String Filled(std::string_view sentence, const String* pieces, std::size_t count) {
  String filled;
  std::size_t next = 0;
  for (std::size_t at = 0;;) {
    const std::size_t hole = sentence.find("{}", at);
    if (hole == std::string_view::npos || next == count) {
      filled.append(sentence.substr(at));
      return filled;
    }
    filled.append(sentence.substr(at, hole - at)).append(pieces[next++]);
    at = hole + 2;
  }
}

}  // namespace refusal_detail
