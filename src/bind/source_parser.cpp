#include "bind/source_parser.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <string>

#include "bind/ansi_import.h"
#include "bind/cp437.h"
#include "bind/markup.h"
#include "bind/output_file.h"
#include "publication/layout.h"
#include "publication/phrase_dictionary.h"

namespace quire::bind {

namespace pub = quire::publication;

void Diagnostics::Error(Location at, const std::string& message) {
  messages_.push_back(file_ + ":" + std::to_string(at.line) + ":" + std::to_string(at.column) +
                      ": " + message);
}

namespace {

// One character of a source line and the column it stands in.
struct Ch {
  char32_t c = 0;
  int column = 0;
};
using Chars = std::vector<Ch>;

std::string Quoted(char32_t c) {
  if (c < 0x20 || c == 0x7F) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "U+%04X", static_cast<unsigned>(c));
    return buffer;
  }
  return "'" + EncodeUtf8(c) + "'";
}

std::string Utf8Of(const Chars& chars, std::size_t from = 0, std::size_t to = std::string::npos) {
  std::string s;
  for (std::size_t i = from; i < std::min(to, chars.size()); ++i) s += EncodeUtf8(chars[i].c);
  return s;
}

std::string Lower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The 16 colours by name, in attribute order.
constexpr std::string_view kColourNames[16] = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgrey",    "darkgrey", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white"};

std::optional<int> ColourByName(std::string name) {
  name = Lower(name);
  if (name == "lightgray" || name == "grey" || name == "gray") return 7;
  if (name == "darkgray") return 8;
  for (int i = 0; i < 16; ++i) {
    if (kColourNames[i] == name) return i;
  }
  return std::nullopt;
}

// Decimal, or hexadecimal after "0x".
std::optional<long> ParseNumber(const std::string& s) {
  if (s.empty() || s.size() > 12) return std::nullopt;
  int base = 10;
  std::size_t at = 0;
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    at = 2;
  }
  long value = 0;
  for (; at < s.size(); ++at) {
    int digit = std::isdigit(static_cast<unsigned char>(s[at])) ? s[at] - '0'
                : (base == 16 && std::isxdigit(static_cast<unsigned char>(s[at])))
                    ? std::tolower(static_cast<unsigned char>(s[at])) - 'a' + 10
                    : -1;
    if (digit < 0) return std::nullopt;
    value = value * base + digit;
  }
  return value;
}

// An attribute: "FOREGROUND/BACKGROUND" by colour names, or a number.
std::optional<uint8_t> ParseAttribute(const std::string& s) {
  if (auto slash = s.find('/'); slash != std::string::npos) {
    auto fg = ColourByName(s.substr(0, slash));
    auto bg = ColourByName(s.substr(slash + 1));
    if (!fg || !bg) return std::nullopt;
    return static_cast<uint8_t>(*bg << 4 | *fg);
  }
  auto n = ParseNumber(s);
  if (!n || *n > 255) return std::nullopt;
  return static_cast<uint8_t>(*n);
}

// Words of a directive's arguments, with the column of each.
struct Word {
  std::string text;
  int column = 0;
};

std::vector<Word> SplitWords(const Chars& chars, std::size_t from) {
  std::vector<Word> words;
  for (std::size_t i = from; i < chars.size();) {
    if (chars[i].c == ' ' || chars[i].c == '\t') {
      ++i;
      continue;
    }
    Word w{"", chars[i].column};
    while (i < chars.size() && chars[i].c != ' ' && chars[i].c != '\t')
      w.text += EncodeUtf8(chars[i++].c);
    words.push_back(w);
  }
  return words;
}

bool IsBlank(const Chars& chars) {
  return std::all_of(chars.begin(), chars.end(), [](Ch ch) { return ch.c == ' ' || ch.c == '\t'; });
}

// How a run of characters is turned into bytes.
enum class TextMode {
  kText,     // a text line: markup, tabs, form feeds
  kField,    // a title, caption, header or info line: raw bytes and braces only
  kDrawing,  // a drawing row: every glyph as it stands, no markup
};

struct Converted {
  std::vector<uint8_t> bytes;
  std::vector<int> columns;
  void Add(uint8_t b, int column) {
    bytes.push_back(b);
    columns.push_back(column);
  }
};

class Parser {
 public:
  Parser(std::string_view content, std::filesystem::path baseDirectory, Diagnostics& diagnostics)
      : content_(content), base_(std::move(baseDirectory)), diag_(diagnostics) {}

  PublicationSource Run();

 private:
  enum class Block { kMenuScreen, kDrawing, kColourDrawing };
  struct OpenBlock {
    Block kind;
    Location at;
    std::string name;
  };

  Chars DecodeLine(std::string_view line);
  void Line(const Chars& chars);
  void DrawingRow(const Chars& chars);
  void Directive(const Chars& chars);
  void TopDirective(const std::string& name, const Chars& chars, std::size_t argsAt, Location at);
  bool Once(const std::string& name, Location at);
  void TextLine(const Chars& chars, std::size_t from);
  void StartSection(const Chars& chars, std::size_t argsAt, Location at);
  void CloseSection();
  void Ansi(const Chars& chars, std::size_t argsAt, Location at);
  void Key(const Chars& chars, std::size_t argsAt, Location at);
  void Finish();

  bool Convert(const Chars& chars, std::size_t from, TextMode mode, Converted& out);
  bool Markup(const Chars& chars, std::size_t& i, TextMode mode, Converted& out);
  bool CheckTextByte(uint8_t b, Ch ch, bool fromGlyph);
  std::optional<std::vector<uint8_t>> Field(const Chars& chars, std::size_t from,
                                            std::size_t capacity, const char* what);
  std::optional<long> Number(const std::vector<Word>& words, std::size_t i, long low, long high,
                             const std::string& directive);
  std::optional<uint8_t> Attribute(const std::vector<Word>& words, std::size_t i,
                                   const std::string& directive);
  bool ArgumentCount(const std::vector<Word>& words, std::size_t n, const std::string& directive,
                     Location at);

  std::vector<SourceLine>& Target() { return InMenuScreen() ? result_.menuScreen : result_.lines; }
  bool InMenuScreen() const {
    return std::any_of(blocks_.begin(), blocks_.end(),
                       [](const OpenBlock& b) { return b.kind == Block::kMenuScreen; });
  }
  bool TextStarted() const { return !result_.lines.empty() || !result_.menuScreen.empty(); }
  Location At(int column) const { return {lineNumber_, column}; }

  std::string_view content_;
  std::filesystem::path base_;
  Diagnostics& diag_;
  PublicationSource result_;
  std::vector<OpenBlock> blocks_;
  std::map<std::string, int> seen_;   // single directives and their line
  std::map<char32_t, uint8_t> keys_;  // colour keys of coloured drawings
  uint8_t defaultKey_ = 0x07;
  int lineNumber_ = 0;
  bool lastRowColoured_ = true;          // the last drawing row has its colour row
  std::size_t sectionLinesAtStart_ = 0;  // publication lines when the last section began
};

Chars Parser::DecodeLine(std::string_view line) {
  Chars chars;
  int column = 1;
  for (std::size_t at = 0; at < line.size();) {
    Utf8Char u = DecodeUtf8(line, at);
    if (!u.valid) diag_.Error(At(column), "malformed UTF-8");
    if (u.valid && !(lineNumber_ == 1 && at == 0 && u.value == 0xFEFF))
      chars.push_back({u.value, column++});
    at += u.length;
  }
  return chars;
}

PublicationSource Parser::Run() {
  std::size_t start = 0;
  while (start < content_.size()) {
    std::size_t end = content_.find('\n', start);
    if (end == std::string_view::npos) end = content_.size();
    std::string_view line = content_.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber_;
    Line(DecodeLine(line));
    start = end + 1;
  }
  result_.end = {lineNumber_ + 1, 1};
  Finish();
  return std::move(result_);
}

void Parser::Line(const Chars& chars) {
  bool inDrawing = !blocks_.empty() && blocks_.back().kind != Block::kMenuScreen;
  bool directive = !chars.empty() && chars[0].c == '@' && !(chars.size() > 1 && chars[1].c == '@');
  if (directive) return Directive(chars);
  if (inDrawing) return DrawingRow(chars);
  if (!chars.empty() && chars[0].c == '@') return TextLine(chars, 1);  // "@@": a leading "@"
  // Blank lines before the text begins only separate the settings.
  if (result_.lines.empty() && result_.sections.empty() && blocks_.empty() && IsBlank(chars))
    return;
  TextLine(chars, 0);
}

void Parser::TextLine(const Chars& chars, std::size_t from) {
  // A faulty line is kept all the same, so that it still counts for its
  // section and no second, made-up fault follows from it.
  Converted c;
  Convert(chars, from, TextMode::kText, c);
  SourceLine line;
  line.kind = LineKind::kText;
  line.text = std::move(c.bytes);
  line.columns = std::move(c.columns);
  line.at = At(1);
  Target().push_back(std::move(line));
}

void Parser::DrawingRow(const Chars& chars) {
  bool coloured = blocks_.back().kind == Block::kColourDrawing;
  if (!chars.empty() && chars[0].c == '|') {
    Converted c;
    Convert(chars, 1, TextMode::kDrawing, c);
    SourceLine line;
    line.kind = coloured ? LineKind::kColourDrawing : LineKind::kPlainDrawing;
    for (uint8_t b : c.bytes) line.cells.push_back(Cell{coloured ? defaultKey_ : uint8_t{0x07}, b});
    line.at = At(1);
    Target().push_back(std::move(line));
    lastRowColoured_ = false;
    return;
  }
  if (coloured && !chars.empty() && chars[0].c == ':') {
    if (lastRowColoured_) {
      diag_.Error(At(1), "a colour row must follow the drawing row it colours");
      return;
    }
    lastRowColoured_ = true;
    SourceLine& row = Target().back();
    for (std::size_t i = 1; i < chars.size(); ++i) {
      const Ch& ch = chars[i];
      if (i - 1 >= row.cells.size()) {
        diag_.Error(At(ch.column), "the colour row is longer than its drawing row");
        return;
      }
      if (ch.c == ' ') continue;
      auto key = keys_.find(ch.c);
      if (key == keys_.end()) {
        diag_.Error(At(ch.column), "unknown colour key " + Quoted(ch.c) + " (define it with @key)");
        continue;
      }
      row.cells[i - 1].attribute = key->second;
    }
    return;
  }
  diag_.Error(At(1), std::string("a drawing row begins with '|'") +
                         (coloured ? ", its colour row with ':'" : "") +
                         " (write '|' alone for an empty row)");
}

bool Parser::Convert(const Chars& chars, std::size_t from, TextMode mode, Converted& out) {
  bool ok = true;
  for (std::size_t i = from; i < chars.size(); ++i) {
    const Ch& ch = chars[i];
    if (mode != TextMode::kDrawing && ch.c == '{') {
      ok = Markup(chars, i, mode, out) && ok;
      continue;
    }
    if (mode == TextMode::kText && (ch.c == '\t' || ch.c == '\f')) {
      out.Add(ch.c == '\t' ? pub::kTab : pub::kFormFeed, ch.column);
      continue;
    }
    if (ch.c < 0x20 || ch.c == 0x7F) {
      diag_.Error(At(ch.column), "control character " + Quoted(ch.c) +
                                     " is not allowed here; write the glyph of the byte you mean");
      ok = false;
      continue;
    }
    std::optional<uint8_t> b = UnicodeToCp437(ch.c);
    if (!b) {
      diag_.Error(At(ch.column), Quoted(ch.c) + " has no code page 437 form");
      ok = false;
      continue;
    }
    if (mode == TextMode::kText && !CheckTextByte(*b, ch, true)) {
      ok = false;
      continue;
    }
    out.Add(*b, ch.column);
  }
  return ok;
}

// A glyph whose byte a text line reads as something else is refused, so that
// what the author sees in the source is what the reader shows.
bool Parser::CheckTextByte(uint8_t b, Ch ch, bool fromGlyph) {
  if (b == pub::kLineEnd) {
    diag_.Error(At(ch.column), "byte 13 cannot stand in a text line (it ends the line)");
    return false;
  }
  if (!fromGlyph) return true;
  std::string glyph = Quoted(ch.c);
  if (pub::IsControlByte(b)) {
    diag_.Error(At(ch.column), glyph + " is code page 437 byte " + std::to_string(b) +
                                   ", which a text line reads as a formatting byte; use it in a "
                                   "drawing, or {b} {i} {u} for formatting");
    return false;
  }
  if (b == pub::kTab || b == pub::kFormFeed) {
    diag_.Error(At(ch.column), glyph + " is code page 437 byte " + std::to_string(b) +
                                   ", which a text line reads as a " +
                                   (b == pub::kTab ? "tab" : "form feed") +
                                   "; use it in a drawing");
    return false;
  }
  if (b == result_.pageBreakChar) {
    diag_.Error(At(ch.column), glyph +
                                   " is this publication's page-break character and would not be "
                                   "shown; write {page} for a page break");
    return false;
  }
  return true;
}

bool Parser::Markup(const Chars& chars, std::size_t& i, TextMode mode, Converted& out) {
  const Ch open = chars[i];
  if (i + 1 < chars.size() && chars[i + 1].c == '{') {
    out.Add('{', open.column);
    ++i;
    return true;
  }
  std::size_t close = i + 1;
  while (close < chars.size() && chars[close].c != '}') ++close;
  if (close == chars.size()) {
    diag_.Error(At(open.column), "'{' without '}' (write '{{' for a brace)");
    i = chars.size();
    return false;
  }
  std::string name = Utf8Of(chars, i + 1, close);
  i = close;
  if (name.size() > 1 && name[0] == '#') {
    auto n = ParseNumber(name.substr(1));
    if (!n || *n > 255) {
      diag_.Error(At(open.column), "bad byte {" + name + "}: a number 0 to 255 (or 0x00 to 0xFF)");
      return false;
    }
    uint8_t b = static_cast<uint8_t>(*n);
    if (mode == TextMode::kText && !CheckTextByte(b, open, false)) return false;
    out.Add(b, open.column);
    return true;
  }
  std::optional<uint8_t> byte =
      name == "page" ? std::optional<uint8_t>(result_.pageBreakChar) : MarkupByte(name);
  if (!byte || mode != TextMode::kText) {
    diag_.Error(At(open.column), "unknown markup {" + name + "}" +
                                     (mode == TextMode::kText ? "" : " (only {#n} and {{ here)"));
    return false;
  }
  out.Add(*byte, open.column);
  return true;
}

std::optional<std::vector<uint8_t>> Parser::Field(const Chars& chars, std::size_t from,
                                                  std::size_t capacity, const char* what) {
  std::size_t to = chars.size();
  while (to > from && chars[to - 1].c == ' ') --to;
  Chars value(chars.begin() + static_cast<std::ptrdiff_t>(from),
              chars.begin() + static_cast<std::ptrdiff_t>(to));
  Converted c;
  if (!Convert(value, 0, TextMode::kField, c)) return std::nullopt;
  if (c.bytes.size() > capacity) {
    diag_.Error(At(c.columns[capacity]),
                std::string(what) + " is " + std::to_string(c.bytes.size()) +
                    " characters long; at most " + std::to_string(capacity) + " fit");
    return std::nullopt;
  }
  return c.bytes;
}

std::optional<long> Parser::Number(const std::vector<Word>& words, std::size_t i, long low,
                                   long high, const std::string& directive) {
  auto n = ParseNumber(words[i].text);
  if (!n || *n < low || *n > high) {
    diag_.Error(At(words[i].column), "bad number '" + words[i].text + "' for @" + directive + " (" +
                                         std::to_string(low) + " to " + std::to_string(high) + ")");
    return std::nullopt;
  }
  return n;
}

std::optional<uint8_t> Parser::Attribute(const std::vector<Word>& words, std::size_t i,
                                         const std::string& directive) {
  auto a = ParseAttribute(words[i].text);
  if (!a) {
    diag_.Error(At(words[i].column), "bad colour '" + words[i].text + "' for @" + directive +
                                         " (FOREGROUND/BACKGROUND by name, or 0 to 255)");
  }
  return a;
}

bool Parser::ArgumentCount(const std::vector<Word>& words, std::size_t n,
                           const std::string& directive, Location at) {
  if (words.size() == n) return true;
  if (words.size() > n) {
    diag_.Error(At(words[n].column), "too many arguments for @" + directive);
  } else {
    diag_.Error(
        at, "@" + directive + " needs " + std::to_string(n) + " argument" + (n == 1 ? "" : "s"));
  }
  return false;
}

bool Parser::Once(const std::string& name, Location at) {
  auto [it, fresh] = seen_.emplace(name, at.line);
  if (!fresh) {
    diag_.Error(at, "@" + name + " given twice (first at line " + std::to_string(it->second) + ")");
  }
  return fresh;
}

void Parser::Directive(const Chars& chars) {
  std::size_t end = 1;
  while (end < chars.size() && chars[end].c != ' ' && chars[end].c != '\t') ++end;
  std::string name = Lower(Utf8Of(chars, 1, end));
  if (name.rfind("#", 0) == 0) return;  // a comment
  Location at = At(1);
  std::size_t argsAt = end;
  while (argsAt < chars.size() && (chars[argsAt].c == ' ' || chars[argsAt].c == '\t')) ++argsAt;
  // American spellings are the same directives.
  for (auto [from, to] :
       {std::pair{"color-drawing", "colour-drawing"}, std::pair{"colors", "colours"},
        std::pair{"menu-colors", "menu-colours"}}) {
    if (name == from) name = to;
  }
  bool inDrawing = !blocks_.empty() && blocks_.back().kind != Block::kMenuScreen;
  if (name == "end") {
    if (blocks_.empty()) {
      diag_.Error(at, "@end without an open @menu-screen or drawing");
      return;
    }
    if (blocks_.back().kind == Block::kMenuScreen && result_.menuScreen.empty())
      diag_.Error(blocks_.back().at, "the menu screen has no lines");
    lastRowColoured_ = true;
    blocks_.pop_back();
    if (argsAt < chars.size()) diag_.Error(At(chars[argsAt].column), "too many arguments for @end");
    return;
  }
  if (name == "key") return Key(chars, argsAt, at);
  if (inDrawing) {
    diag_.Error(at, "@" + name + " is not allowed inside a drawing (close it with @end)");
    return;
  }
  TopDirective(name, chars, argsAt, at);
}

void Parser::TopDirective(const std::string& name, const Chars& chars, std::size_t argsAt,
                          Location at) {
  std::vector<Word> words = SplitWords(chars, argsAt);
  PublicationSource& r = result_;
  bool inMenuScreen = InMenuScreen();
  auto block = [&](Block kind) {
    if (!ArgumentCount(words, 0, name, at)) return;
    blocks_.push_back({kind, at, name});
    lastRowColoured_ = true;
  };
  if (name == "drawing") return block(Block::kDrawing);
  if (name == "colour-drawing") return block(Block::kColourDrawing);
  if (name == "ansi") return Ansi(chars, argsAt, at);
  if (inMenuScreen) {
    diag_.Error(at, "@" + name + " is not allowed inside @menu-screen (close it with @end)");
    return;
  }
  if (name == "title") {
    if (!Once(name, at)) return;
    if (auto v = Field(chars, argsAt, pub::kTitleCapacity, "the title")) r.title = *v;
  } else if (name == "margin") {
    if (Once(name, at) && ArgumentCount(words, 1, name, at)) {
      if (auto n = Number(words, 0, 0, pub::kMaxLeftMargin, name)) r.leftMargin = uint8_t(*n);
    }
  } else if (name == "scheme") {
    if (Once(name, at) && ArgumentCount(words, 1, name, at)) {
      if (auto n = Number(words, 0, 0, 18, name)) r.defaultScheme = uint8_t(*n);
    }
  } else if (name == "colours") {
    if (Once(name, at) && ArgumentCount(words, 5, name, at)) {
      for (std::size_t i = 0; i < 5; ++i) {
        if (auto a = Attribute(words, i, name)) r.customColours[i] = *a;
      }
    }
  } else if (name == "menu-colours") {
    if (Once(name, at) && ArgumentCount(words, 2, name, at)) {
      if (auto a = Attribute(words, 0, name)) r.menuNormalAttr = *a;
      if (auto a = Attribute(words, 1, name)) r.menuHighlightAttr = *a;
    }
  } else if (name == "menu-style") {
    if (Once(name, at) && ArgumentCount(words, 1, name, at)) {
      if (auto n = Number(words, 0, 0, 50, name)) r.menuStyle = uint8_t(*n);
    }
  } else if (name == "header") {
    if (r.headerLines.size() == pub::kMaxHeaderLines) {
      diag_.Error(at, "more than 3 header lines");
    } else if (auto v = Field(chars, argsAt, pub::kHeaderCapacity, "the header line")) {
      r.headerLines.push_back(*v);
    }
  } else if (name == "info") {
    if (r.infoLines.size() == pub::kMaxInfoLines) {
      diag_.Error(at, "more than 10 info lines");
    } else if (auto v = Field(chars, argsAt, pub::kInfoCapacity, "the info line")) {
      r.infoLines.push_back(*v);
    }
  } else if (name == "section") {
    StartSection(chars, argsAt, at);
  } else if (name == "output") {
    if (!Once(name, at) || words.empty()) {
      if (words.empty()) diag_.Error(at, "@output needs none, print, print-and-file or block N");
      return;
    }
    static const std::map<std::string, uint8_t> kRights = {
        {"none", 0},           {"0", 0}, {"print", 1}, {"1", 1},
        {"print-and-file", 2}, {"2", 2}, {"block", 3}, {"3", 3}};
    auto it = kRights.find(Lower(words[0].text));
    if (it == kRights.end()) {
      diag_.Error(At(words[0].column), "unknown output right '" + words[0].text +
                                           "' (none, print, print-and-file or block N)");
      return;
    }
    r.outputRights = it->second;
    if (ArgumentCount(words, r.outputRights == 3 ? 2 : 1, name, at) && r.outputRights == 3) {
      if (auto n = Number(words, 1, 1, 65535, name)) r.outputLineCap = uint16_t(*n);
    }
  } else if (name == "page-break-char") {
    if (!Once(name, at) || !ArgumentCount(words, 1, name, at)) return;
    if (TextStarted() || !r.sections.empty()) {
      diag_.Error(at, "@page-break-char must come before the text");
      return;
    }
    std::optional<uint8_t> b;
    Chars arg(chars.begin() + static_cast<std::ptrdiff_t>(argsAt), chars.end());
    if (words[0].text.size() > 1 && words[0].text[0] == '#') {
      if (auto n = ParseNumber(words[0].text.substr(1)); n && *n <= 255) b = uint8_t(*n);
    } else if (arg.size() == 1) {
      b = UnicodeToCp437(arg[0].c);
    }
    // A character that is shown, or that means something else, cannot vanish.
    auto forbidden = [](uint8_t c) {
      if (c == 0 || c == 32 || c == pub::kLineEnd || c == pub::kTab || c == pub::kFormFeed ||
          c == pub::kRunLineWithAttributes || pub::IsControlByte(c) || pub::IsPhraseCode(c))
        return true;
      for (int code = pub::kFirstPhraseCode; code <= pub::kLastPhraseCode; ++code) {
        if (pub::Phrase(uint8_t(code)).find(char(c)) != std::string_view::npos) return true;
      }
      return false;
    };
    if (!b || forbidden(*b)) {
      diag_.Error(At(words[0].column),
                  "bad page-break character '" + words[0].text +
                      "': one character or #n, not a blank, letter, '.', ',', a formatting byte, "
                      "0, 9, 12, 13, 27 or a byte 127 to 254");
      return;
    }
    r.pageBreakChar = *b;
  } else if (name == "compression") {
    if (!Once(name, at) || !ArgumentCount(words, 1, name, at)) return;
    std::string v = Lower(words[0].text);
    if (v != "on" && v != "off") {
      diag_.Error(At(words[0].column), "@compression takes on or off");
      return;
    }
    r.compression = v == "on";
  } else if (name == "menu-screen") {
    if (!Once(name, at) || words.size() > 1) {
      if (words.size() > 1) diag_.Error(At(words[1].column), "too many arguments for @menu-screen");
      return;
    }
    std::string v = words.empty() ? "on" : Lower(words[0].text);
    if (v != "on" && v != "off") {
      diag_.Error(At(words[0].column), "@menu-screen takes on (the default) or off");
      return;
    }
    r.menuScreenFlag = v == "on" ? 1 : 0;
    blocks_.push_back({Block::kMenuScreen, at, name});
  } else {
    diag_.Error(at, "unknown directive @" + name);
  }
}

void Parser::Key(const Chars& chars, std::size_t argsAt, Location at) {
  std::vector<Word> words = SplitWords(chars, argsAt);
  if (!ArgumentCount(words, 2, "key", at)) return;
  Chars keyChars = DecodeLine(words[0].text);
  bool isDefault = Lower(words[0].text) == "default";
  if (!isDefault && (keyChars.size() != 1 || keyChars[0].c == ':' || keyChars[0].c == '|')) {
    diag_.Error(At(words[0].column), "a colour key is one character (not ':' or '|'), or default");
    return;
  }
  auto a = Attribute(words, 1, "key");
  if (!a) return;
  if (isDefault) {
    defaultKey_ = *a;
  } else {
    keys_[keyChars[0].c] = *a;
  }
}

void Parser::CloseSection() {
  if (result_.sections.empty()) return;
  if (result_.lines.size() == sectionLinesAtStart_) {
    diag_.Error(result_.sections.back().at, "the section has no lines");
  }
}

void Parser::StartSection(const Chars& chars, std::size_t argsAt, Location at) {
  CloseSection();
  sectionLinesAtStart_ = result_.lines.size();
  auto& sections = result_.sections;
  if (sections.size() == pub::kMaxSections) {
    diag_.Error(at, "more than 140 sections");
    return;
  }
  SourceSection s;
  s.firstLine = static_cast<uint16_t>(std::min<std::size_t>(result_.lines.size() + 1, 65535));
  s.at = at;
  s.hasCaption = argsAt < chars.size();
  if (s.hasCaption) {
    std::size_t captions = static_cast<std::size_t>(std::count_if(
        sections.begin(), sections.end(), [](const SourceSection& x) { return x.hasCaption; }));
    if (captions < sections.size()) {
      diag_.Error(at, "section " + std::to_string(sections.size() + 1) +
                          " has a caption but section " + std::to_string(captions + 1) +
                          " has none: menu entry i leads to section i, so only the first sections "
                          "can have captions");
    } else if (captions == pub::kMaxMenuEntries) {
      diag_.Error(at, "more than 56 menu captions");
    } else if (auto v = Field(chars, argsAt, pub::kCaptionCapacity, "the caption")) {
      s.caption = *v;
    }
  }
  sections.push_back(std::move(s));
}

void Parser::Ansi(const Chars& chars, std::size_t argsAt, Location at) {
  if (argsAt >= chars.size()) {
    diag_.Error(at, "@ansi needs the path of an art file");
    return;
  }
  std::string path = Utf8Of(chars, argsAt);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  std::filesystem::path full = base_ / std::filesystem::path(path);
  std::string fault;
  auto art = ReadWholeFile(full, &fault);
  if (!art) {
    diag_.Error(At(chars[argsAt].column),
                "cannot read the art file " + full.string() + ": " + fault);
    return;
  }
  auto rows = ImportAnsi(*art);
  if (rows.empty()) {
    diag_.Error(At(chars[argsAt].column), "the art file " + full.string() + " holds no art");
    return;
  }
  for (auto& cells : rows) {
    SourceLine line;
    line.kind = LineKind::kColourDrawing;
    line.cells = std::move(cells);
    line.at = at;
    Target().push_back(std::move(line));
  }
}

void Parser::Finish() {
  for (const OpenBlock& b : blocks_) diag_.Error(b.at, "@" + b.name + " is not closed by @end");
  CloseSection();
  auto& r = result_;
  if (!r.sections.empty() && r.sections.front().firstLine != 1 && !r.lines.empty()) {
    diag_.Error(r.lines.front().at,
                "text before the first @section: once there are sections, every line belongs "
                "to one");
  }
}

}  // namespace

PublicationSource ParseSource(std::string_view content, const std::filesystem::path& baseDirectory,
                              Diagnostics& diagnostics) {
  return Parser(content, baseDirectory, diagnostics).Run();
}

}  // namespace quire::bind
