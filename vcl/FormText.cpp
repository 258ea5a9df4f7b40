#include "FormText.h"
#include "base/Text.h"

#include <cctype>
#include <climits>

namespace {

constexpr int kMaxDepth = 32;
constexpr std::size_t kMaxItems = 1 << 16;

bool IsIdentStart(char c) {
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsIdentChar(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}

class Parser {
 public:
  explicit Parser(std::string_view text) : s_(text) {}

  TFormObject Document() {
    SkipBlank();
    TFormObject root = Object(0);
    SkipBlank();
    if (!AtEnd()) Fail("text after the last 'end'");
    return root;
  }

 private:
  [[noreturn]] void Fail(const String& what) const {
    throw EFormTextError(line_, column_, what);
  }

  bool AtEnd() const { return pos_ >= s_.size(); }
  char Peek() const { return AtEnd() ? '\0' : s_[pos_]; }

  void Advance() {
    if (s_[pos_] == '\n') {
      ++line_;
      column_ = 1;
    } else {
      ++column_;
    }
    ++pos_;
  }

  // Blanks within a line.
  void SkipSpaces() {
    while (!AtEnd() && (Peek() == ' ' || Peek() == '\t')) Advance();
  }

  // Blanks, line ends and // comments.
  void SkipBlank() {
    for (;;) {
      while (!AtEnd() && std::isspace(static_cast<unsigned char>(Peek())))
        Advance();
      if (s_.substr(pos_, 2) == "//") {
        while (!AtEnd() && Peek() != '\n') Advance();
        continue;
      }
      return;
    }
  }

  void EndOfLine() {
    SkipSpaces();
    if (s_.substr(pos_, 2) == "//") return SkipBlank();
    if (!AtEnd() && Peek() != '\r' && Peek() != '\n')
      Fail(String("unexpected '") + Peek() + "' at the end of a line");
    SkipBlank();
  }

  String Identifier(const char* what) {
    if (!IsIdentStart(Peek())) Fail(String("expected ") + what);
    const std::size_t start = pos_;
    while (!AtEnd() && IsIdentChar(Peek())) Advance();
    return String(s_.substr(start, pos_ - start));
  }

  // Property names may be dotted: Font.Name.
  String PropertyName() {
    String name = Identifier("a property name, an object or 'end'");
    while (Peek() == '.') {
      Advance();
      name += '.';
      name += Identifier("a name after '.'");
    }
    return name;
  }

  TFormObject Object(int depth) {
    if (depth >= kMaxDepth) Fail("objects nested too deeply");
    TFormObject object;
    object.line = line_;
    object.column = column_;
    const String keyword = Identifier("'object'");
    if (!SameText(keyword, "object")) Fail("expected 'object'");
    SkipSpaces();
    object.name = Identifier("an object name");
    SkipSpaces();
    if (Peek() != ':') Fail("expected ':' and a class name");
    Advance();
    SkipSpaces();
    object.className = Identifier("a class name");
    EndOfLine();

    for (;;) {
      if (AtEnd()) Fail("missing 'end' of object " + object.name);
      const int line = line_, column = column_;
      const std::size_t mark = pos_;
      const String word = PropertyName();
      if (SameText(word, "end")) {
        EndOfLine();
        return object;
      }
      if (SameText(word, "object")) {
        // Rewind so that the child reads its own keyword and place.
        pos_ = mark;
        line_ = line;
        column_ = column;
        object.children.push_back(Object(depth + 1));
        continue;
      }
      if (!object.children.empty())
        Fail("property " + word + " after the objects it contains");
      TFormProperty property;
      property.name = word;
      property.line = line;
      property.column = column;
      SkipSpaces();
      if (Peek() != '=') Fail("expected '=' after " + word);
      Advance();
      SkipSpaces();
      property.value = Value();
      EndOfLine();
      object.properties.push_back(std::move(property));
    }
  }

  TFormValue Value() {
    TFormValue value;
    value.line = line_;
    value.column = column_;
    const char c = Peek();
    if (c == '-' || c == '+' || std::isdigit(static_cast<unsigned char>(c))) {
      value.kind = TFormValue::Integer;
      value.integer = Integer();
    } else if (c == '\'' || c == '#') {
      value.kind = TFormValue::Text;
      value.text = Text();
    } else if (c == '[') {
      value.kind = TFormValue::Set;
      Advance();
      SkipSpaces();
      if (Peek() != ']') {
        for (;;) {
          if (value.items.size() >= kMaxItems) Fail("set too long");
          value.items.push_back(Identifier("a set element"));
          SkipSpaces();
          if (Peek() == ']') break;
          if (Peek() != ',') Fail("expected ',' or ']' in a set");
          Advance();
          SkipSpaces();
        }
      }
      Advance();
    } else if (IsIdentStart(c)) {
      value.kind = TFormValue::Identifier;
      value.text = Identifier("a value");
    } else {
      Fail(AtEnd() || c == '\n' || c == '\r' ? String("missing value")
                                             : String("unexpected '") + c + "'");
    }
    return value;
  }

  long long Integer() {
    bool negative = false;
    if (Peek() == '-' || Peek() == '+') {
      negative = Peek() == '-';
      Advance();
    }
    if (!std::isdigit(static_cast<unsigned char>(Peek())))
      Fail("expected digits");
    long long n = 0;
    while (std::isdigit(static_cast<unsigned char>(Peek()))) {
      n = n * 10 + (Peek() - '0');
      if (n > static_cast<long long>(INT_MAX) + 1) Fail("number out of range");
      Advance();
    }
    if (IsIdentChar(Peek()) || Peek() == '.') Fail("not a whole number");
    n = negative ? -n : n;
    if (n > INT_MAX) Fail("number out of range");
    return n;
  }

  // 'quoted' parts and #nn codes, joined: 'one'#13#10'two'.
  String Text() {
    String out;
    for (;;) {
      if (Peek() == '\'') {
        Advance();
        for (;;) {
          if (AtEnd() || Peek() == '\n' || Peek() == '\r')
            Fail("text not closed on its line");
          if (Peek() == '\'') {
            Advance();
            if (Peek() != '\'') break;
          }
          out += Peek();
          Advance();
        }
      } else if (Peek() == '#') {
        Advance();
        if (!std::isdigit(static_cast<unsigned char>(Peek())))
          Fail("expected a character code after '#'");
        int code = 0;
        while (std::isdigit(static_cast<unsigned char>(Peek()))) {
          code = code * 10 + (Peek() - '0');
          if (code > 127) Fail("character code above 127");
          Advance();
        }
        out += static_cast<char>(code);
      } else {
        return out;
      }
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1, column_ = 1;
};

}  // namespace

EFormTextError::EFormTextError(int ALine, int AColumn, const String& What)
    : Exception("line " + std::to_string(ALine) + ", column " +
                std::to_string(AColumn) + ": " + What),
      Line(ALine),
      Column(AColumn),
      Reason(What) {}

TFormObject ParseFormText(std::string_view text) {
  return Parser(text).Document();
}
