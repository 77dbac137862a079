/*
 * Turns the text of a publication into a PublicationSource and records the faults found on the way
 * in a Diagnostics. ParseSource builds a Parser, whose Run decodes each line and hands it to Line,
 * which takes it as a directive, a drawing row or text by its first character and the innermost
 * open block. Directives change the settings and the block stack; text, titles, captions and rows
 * go through Convert, which applies the settings in force at that moment, so the order of
 * directives matters. A fault does not stop the reading: a result comes back even then, and the
 * diagnostics tell whether it can be used.
 */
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
#include "bind/transliteration.h"
#include "bind/typography.h"
#include "publication/layout.h"
#include "publication/phrase_dictionary.h"

namespace quire::bind {

namespace pub = quire::publication;

// The count must stay in step with the entries, because HasWarnings finds the warnings by
// comparing entries_.size() with errors_.
void Diagnostics::Error(Location at, const std::string& message) {
  entries_.push_back({at, false, message});
  ++errors_;
}

// The prefix is stored as part of the text; Brief later tells warnings from faults by finding it
// in the finished line.
void Diagnostics::Warning(Location at, const std::string& message) {
  entries_.push_back({at, true, "warning: " + message});
}

// Entries stay in the order of their reporting and are sorted here, on a list of pointers, so
// listing changes nothing and can be repeated at any time.
std::vector<std::string> Diagnostics::Listed(bool errors, bool warnings) const {
  std::vector<const Entry*> chosen;
  for (const Entry& e : entries_) {
    // The entry's own kind picks which of the two flags decides whether it is listed.
    if (e.warning ? warnings : errors) chosen.push_back(&e);
  }
  // The sort is stable, so several messages for the same line and column keep the order in which
  // they were reported.
  std::stable_sort(chosen.begin(), chosen.end(), [](const Entry* a, const Entry* b) {
    return a->at.line != b->at.line ? a->at.line < b->at.line : a->at.column < b->at.column;
  });
  std::vector<std::string> out;
  for (const Entry* e : chosen) {
    out.push_back(file_ + ":" + std::to_string(e->at.line) + ":" + std::to_string(e->at.column) +
                  ": " + e->text);
  }
  return out;
}

std::vector<std::string> Diagnostics::Messages() const {
  return Listed(true, false);
}
std::vector<std::string> Diagnostics::Warnings() const {
  return Listed(false, true);
}
std::vector<std::string> Diagnostics::All() const {
  return Listed(true, true);
}

namespace {

// A warning without what changes from one place to the next: its numbers and
// its quoted words.
std::string KindOf(const std::string& text) {
  // Two warnings are of one kind when this result is equal. "the title is 85 characters long and
  // is cut to 80" becomes "the title is # characters long and is cut to #", whatever the two
  // numbers are.
  std::string kind;
  // Holds the quote character that will end the quoted words, or 0 outside them, so a double quote
  // inside single quotes ends nothing.
  char quote = 0;
  for (char c : text) {
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '\'' || c == '"') {
      quote = c;
      kind += '_';
    } else if (c >= '0' && c <= '9') {
      // A run of digits gives one '#', so 7 and 85 read alike. A separator stays: 9,834 becomes
      // "#,#".
      if (kind.empty() || kind.back() != '#') kind += '#';
    } else {
      kind += c;
    }
  }
  return kind;
}

}  // namespace

// Works on the finished, sorted lines of All(), so the warnings kept of each kind are the earliest
// ones in the source.
std::vector<std::string> Diagnostics::Brief(std::size_t perKind) const {
  std::vector<std::string> all = All(), out;
  std::map<std::string, std::size_t> seen;
  std::size_t left = 0;
  const std::string warning = ": warning: ";
  for (const std::string& line : all) {
    // The search starts after the file name, so that a name which itself holds the marker is not
    // taken for it.
    std::size_t at = line.find(warning, file_.size());
    // A line without the marker is a fault and is kept before anything is counted. With perKind 3,
    // the fourth warning of a kind raises its count to 4 and is left out.
    if (at == std::string::npos || ++seen[KindOf(line.substr(at + warning.size()))] <= perKind) {
      out.push_back(line);
    } else {
      ++left;
    }
  }
  if (left > 0) {
    // One line stands for what was left out of all kinds together, so it names the file but no
    // line or column.
    out.push_back(file_ + ": warning: " + Thousands(left) + " more warning" +
                  (left == 1 ? "" : "s") + " like those above (quire-bind " + file_ +
                  " lists every one)");
  }
  return out;
}

namespace {

// One character of a source line and the column it stands in.
struct Ch {
  char32_t c = 0;
  // A combining mark has the column of the character before it, so neighbours in a line can share
  // a column.
  int column = 0;
};
using Chars = std::vector<Ch>;

// For messages: a control character or an invisible one would show nothing between quotes, so it
// is written by its code or description instead.
std::string Quoted(char32_t c) {
  if (c < 0x20 || c == 0x7F) return CodeOf(c);
  if (const PlainForm* f = FindPlainForm(c); f && f->invisible) return Describe(c);
  return "'" + EncodeUtf8(c) + "'";
}

// The range is from `from` up to but not including `to`; the default end is clamped to the length
// of the line.
std::string Utf8Of(const Chars& chars, std::size_t from = 0, std::size_t to = std::string::npos) {
  std::string s;
  for (std::size_t i = from; i < std::min(to, chars.size()); ++i) s += EncodeUtf8(chars[i].c);
  return s;
}

std::string Lower(std::string s) {
  // The parameter is unsigned char because std::tolower is undefined for negative values, which
  // the bytes of UTF-8 text would be where char is signed.
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

// The edit distance of two short names, a swap of neighbours counting one.
std::size_t Distance(std::string_view a, std::string_view b) {
  // d[i][j] is the distance between the first i letters of a and the first j letters of b. Row 0
  // and column 0 are the cost of inserting or deleting everything.
  std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
  for (std::size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (std::size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // The cheapest of deleting a letter, inserting one, and replacing one, where replacing costs
      // nothing if the letters are equal.
      d[i][j] = std::min(
          {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
      // Two swapped neighbours cost 1 and not two replacements: "tilte" is at distance 1 from
      // "title".
      if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  }
  return d[a.size()][b.size()];
}

// The known name nearest to a misspelt one, when one is near enough.
std::optional<std::string_view> Nearest(std::string_view name,
                                        std::initializer_list<std::string_view> known) {
  std::optional<std::string_view> best;
  // The tolerance grows with the name: a single letter must match exactly, two or three letters
  // may be off by 1, longer names by 2. Otherwise very short names would be near to almost
  // anything.
  std::size_t bestDistance = std::min<std::size_t>(2, name.size() / 2);
  for (std::string_view k : known) {
    std::size_t d = Distance(name, k);
    // The comparison is strict, so of two equally near names the one listed first wins.
    if (d <= bestDistance && (!best || d < Distance(name, *best))) best = k;
  }
  return best;
}

// Used for suggestions, not for recognising directives: a directive added to Directive or
// TopDirective must be added here too, or no misspelling of it gets a hint. The American spellings
// are listed so that a slip in one of them is matched as well.
const std::initializer_list<std::string_view> kDirectives = {
    "title",   "margin",      "scheme",      "colours",         "menu-colours", "menu-style",
    "header",  "info",        "output",      "page-break-char", "compression",  "typography",
    "section", "menu-screen", "drawing",     "colour-drawing",  "key",          "ansi",
    "end",     "colors",      "menu-colors", "color-drawing",   "characters"};

// What each directive's arguments are, for the message that counts them.
std::string_view ArgumentOrder(std::string_view directive) {
  // Names are the British ones, since Directive has replaced the American spellings before an
  // argument count is checked.
  static const std::map<std::string_view, std::string_view> kOrder = {
      {"margin", "N"},
      {"scheme", "N"},
      {"colours", "BAR TEXT BOLD ITALIC UNDERLINE"},
      {"menu-colours", "NORMAL HIGHLIGHT"},
      {"menu-style", "N"},
      {"output", "none, print, print-and-file or block N"},
      {"page-break-char", "C"},
      {"compression", "on or off"},
      {"typography", "ascii or exact"},
      {"characters", "strict or transliterate"},
      {"key", "K COLOUR"}};
  // A directive not in the table gives an empty view, and ArgumentCount then leaves the order out
  // of its message.
  auto it = kOrder.find(directive);
  return it == kOrder.end() ? std::string_view() : it->second;
}

// The 16 colours by name, in attribute order.
constexpr std::string_view kColourNames[16] = {
    "black",    "blue",         "green",    "cyan",      "red",        "magenta",
    "brown",    "lightgrey",    "darkgrey", "lightblue", "lightgreen", "lightcyan",
    "lightred", "lightmagenta", "yellow",   "white"};

// The index in kColourNames is the colour's value in an attribute. The other spellings of the
// greys are mapped first: 7 is lightgrey and 8 darkgrey.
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
  // The length limit keeps the value bounded before any arithmetic is done; callers check the
  // range that they need. A sign is no digit, so a result is never negative.
  if (s.empty() || s.size() > 12) return std::nullopt;
  int base = 10;
  std::size_t at = 0;
  // At least one digit must follow the prefix: "0x" alone is read as decimal and fails at the 'x'.
  if (s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X')) {
    base = 16;
    at = 2;
  }
  // "0x1F" goes through 1 and then 1 * 16 + 15, which gives 31.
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
    // The background takes the high four bits and the foreground the low four: "yellow/blue" is 1
    // << 4 | 14, which is 0x1E.
    return static_cast<uint8_t>(*bg << 4 | *fg);
  }
  auto n = ParseNumber(s);
  // The lower bound needs no test, because ParseNumber yields no negative value.
  if (!n || *n > 255) return std::nullopt;
  return static_cast<uint8_t>(*n);
}

// The markup an unknown name was most likely meant to be: the word written
// out ({bold} for {b}), or a near spelling.
std::optional<std::string_view> NearestMarkup(const std::string& written) {
  // A leading '/' is taken off before the word is looked up and put back through kClosing, so
  // {/bold} suggests {/b}.
  std::string name = Lower(written);
  bool closing = !name.empty() && name[0] == '/';
  std::string word = closing ? name.substr(1) : name;
  static const std::map<std::string, std::string_view> kWords = {
      {"bold", "b"},         {"strong", "b"},       {"italic", "i"},      {"em", "i"},
      {"underline", "u"},    {"under", "u"},        {"tabulator", "tab"}, {"formfeed", "ff"},
      {"pagebreak", "page"}, {"page-break", "page"}};
  if (auto it = kWords.find(word); it != kWords.end()) {
    // Formatting has closing forms, tabs and page breaks have none. A closing form of those falls
    // through to the search for a near spelling.
    static const std::map<std::string_view, std::string_view> kClosing = {
        {"b", "/b"}, {"i", "/i"}, {"u", "/u"}};
    if (!closing) return it->second;
    if (auto c = kClosing.find(it->second); c != kClosing.end()) return c->second;
  }
  return Nearest(name, {"b", "/b", "i", "/i", "u", "/u", "tab", "ff", "page"});
}

// Words of a directive's arguments, with the column of each.
struct Word {
  std::string text;
  int column = 0;
};

// Splits at blanks and tabs; a run of them separates once, and blanks at the end add no empty
// word. With `from` at the end of the line the result is empty.
std::vector<Word> SplitWords(const Chars& chars, std::size_t from) {
  std::vector<Word> words;
  for (std::size_t i = from; i < chars.size();) {
    if (chars[i].c == ' ' || chars[i].c == '\t') {
      ++i;
      continue;
    }
    // The column of the word's first character is the place where a fault in this argument is
    // reported.
    Word w{"", chars[i].column};
    while (i < chars.size() && chars[i].c != ' ' && chars[i].c != '\t')
      w.text += EncodeUtf8(chars[i++].c);
    words.push_back(w);
  }
  return words;
}

bool IsBlank(const Chars& chars) {
  // A line without any characters counts as blank too.
  return std::all_of(chars.begin(), chars.end(), [](Ch ch) { return ch.c == ' ' || ch.c == '\t'; });
}

// How a run of characters is turned into bytes.
enum class TextMode {
  kText,     // a text line: markup, tabs, form feeds
  kField,    // a title, caption, header or info line: raw bytes and braces only
  kDrawing,  // a drawing row: every glyph as it stands, no markup
};

// The two vectors run in parallel: columns[k] is the source column that bytes[k] came from. Adding
// through Add keeps them equally long.
struct Converted {
  std::vector<uint8_t> bytes;
  std::vector<int> columns;
  void Add(uint8_t b, int column) {
    bytes.push_back(b);
    columns.push_back(column);
  }
};

// Reads one source, once: Run moves the result out at its end. The state that carries from line to
// line is the stack of open blocks, the colour keys, the directives already seen and the settings
// that Convert consults.
class Parser {
 public:
  Parser(std::string_view content, std::filesystem::path baseDirectory, Diagnostics& diagnostics,
         ParseOptions options)
      : content_(content),
        base_(std::move(baseDirectory)),
        diag_(diagnostics),
        asciiTypography_(options.asciiTypography),
        cutLongTitle_(options.cutLongTitle) {
    // This is the starting value; a @characters directive in the source replaces it for what
    // follows.
    result_.characters = Chosen(options.characters, CharacterMode::kStrict);
  }

  PublicationSource Run();

 private:
  enum class Block { kMenuScreen, kDrawing, kColourDrawing };
  // `at` and `name` are kept so that a block left open can be reported at the place where it
  // began.
  struct OpenBlock {
    Block kind;
    Location at;
    std::string name;
  };

  Chars DecodeLine(std::string_view line);
  void Line(const Chars& chars);
  void DrawingRow(const Chars& chars);
  bool ClosedLater() const;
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
  bool Transliterate(const Chars& chars, std::size_t& i, TextMode mode, Converted& out);
  bool Markup(const Chars& chars, std::size_t& i, TextMode mode, Converted& out);
  bool CheckTextByte(uint8_t b, Ch ch, bool fromGlyph);
  // A value longer than `capacity` is a fault, or with `cut` cut with a warning.
  std::optional<std::vector<uint8_t>> Field(const Chars& chars, std::size_t from,
                                            std::size_t capacity, const char* what,
                                            bool cut = false);
  std::optional<long> Number(const std::vector<Word>& words, std::size_t i, long low, long high,
                             const std::string& directive);
  std::optional<uint8_t> Attribute(const std::vector<Word>& words, std::size_t i,
                                   const std::string& directive);
  bool ArgumentCount(const std::vector<Word>& words, std::size_t n, const std::string& directive,
                     Location at);

  // A drawing or art inside a menu screen belongs to the menu screen, so the whole stack is
  // searched and not just its top.
  std::vector<SourceLine>& Target() { return InMenuScreen() ? result_.menuScreen : result_.lines; }
  bool InMenuScreen() const {
    return std::any_of(blocks_.begin(), blocks_.end(),
                       [](const OpenBlock& b) { return b.kind == Block::kMenuScreen; });
  }
  // Lines of the menu screen count as text here, because they are converted with the same
  // settings.
  bool TextStarted() const { return !result_.lines.empty() || !result_.menuScreen.empty(); }
  Location At(int column) const { return {lineNumber_, column}; }

  // A view of the caller's text, which must outlive the parser.
  std::string_view content_;
  std::filesystem::path base_;
  Diagnostics& diag_;
  PublicationSource result_;
  // At most two deep: a drawing may stand inside a menu screen, but a drawing holds no further
  // block and a menu screen no second one.
  std::vector<OpenBlock> blocks_;
  std::map<std::string, int> seen_;   // single directives and their line
  // Keys stay defined after the drawing in which they were given, so later drawings can use them.
  std::map<char32_t, uint8_t> keys_;  // colour keys of coloured drawings
  // The attribute that cells of a coloured drawing start with; "@key default" changes it for the
  // rows read afterwards.
  uint8_t defaultKey_ = 0x07;
  int lineNumber_ = 0;
  std::size_t nextLine_ = 0;  // offset of the line after the current one
  int unclosedDrawings_ = 0;  // drawings found unclosed; their late @end is no fault
  bool asciiTypography_ = false;
  bool cutLongTitle_ = false;
  bool plain_ = false;                   // no directive at all: every line is text
  bool lastRowColoured_ = true;          // the last drawing row has its colour row
  std::size_t sectionLinesAtStart_ = 0;  // publication lines when the last section began
};

// Malformed bytes were reported by CheckUtf8; each still takes a column, as
// an editor shows one in its place.
Chars Parser::DecodeLine(std::string_view line) {
  // Gives the characters of a line with 1-based columns. Key also uses it to split an argument
  // into characters and ignores the columns there.
  Chars chars;
  int column = 1;
  for (std::size_t at = 0; at < line.size();) {
    Utf8Char u = DecodeUtf8(line, at);
    at += u.length;
    if (!u.valid) {
      // Nothing is stored for the malformed byte, but its column is passed over: in 'a', a bad
      // byte, 'b', the 'b' still gets column 3.
      ++column;
    } else if (lineNumber_ == 1 && at == u.length && u.value == 0xFEFF) {
      // the byte-order mark
    } else if (IsCombining(u.value) && !chars.empty()) {
      // The mark stands on the character before it and so takes no column of its own. A mark at
      // the start of a line has nothing to stand on and is counted as a character.
      chars.push_back({u.value, chars.back().column});
    } else {
      chars.push_back({u.value, column++});
    }
  }
  return chars;
}

PublicationSource Parser::Run() {
  // Malformed bytes are reported here, once, because DecodeLine drops them silently. The return
  // value is not needed: the faults are in diag_ and reading goes on.
  CheckUtf8(content_, diag_);
  // A file without a single line that begins with "@" is plain text, bound
  // line for line: its leading blank lines are text too.
  plain_ = content_.rfind("@", 0) != 0 && content_.rfind("\xEF\xBB\xBF@", 0) != 0 &&
           content_.find("\n@") == std::string_view::npos;
  // A final line without a newline is still read, and a newline at the very end opens no further
  // line: "a\nb\n" has two lines.
  std::size_t start = 0;
  while (start < content_.size()) {
    std::size_t end = content_.find('\n', start);
    if (end == std::string_view::npos) end = content_.size();
    std::string_view line = content_.substr(start, end - start);
    // Takes off the carriage return of a CR LF line end, which would otherwise be reported as a
    // control character.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    ++lineNumber_;
    // Set before Line is called, because ClosedLater looks ahead from here. After the last line it
    // can lie past the end of the content, which ends that search at once.
    nextLine_ = end + 1;
    Line(DecodeLine(line));
    start = end + 1;
  }
  // Finish does not use this place, but it needs the complete result, so it runs before the result
  // is moved out.
  result_.end = {lineNumber_ + 1, 1};
  Finish();
  return std::move(result_);
}

void Parser::Line(const Chars& chars) {
  // Only the innermost block matters: in a menu screen lines are text, in a drawing inside it they
  // are rows.
  bool inDrawing = !blocks_.empty() && blocks_.back().kind != Block::kMenuScreen;
  // Directives are recognised before drawing rows, so @end and @key work inside a drawing. "@@" is
  // no directive.
  bool directive = !chars.empty() && chars[0].c == '@' && !(chars.size() > 1 && chars[1].c == '@');
  if (directive) return Directive(chars);
  if (inDrawing) return DrawingRow(chars);
  if (!chars.empty() && chars[0].c == '@') return TextLine(chars, 1);  // "@@": a leading "@"
  // Blank lines before the text begins only separate the settings.
  if (!plain_ && result_.lines.empty() && result_.sections.empty() && blocks_.empty() &&
      IsBlank(chars))
    return;
  TextLine(chars, 0);
}

void Parser::TextLine(const Chars& chars, std::size_t from) {
  // A faulty line is kept all the same, so that it still counts for its
  // section and no second, made-up fault follows from it.
  Converted c;
  // The result is not needed here: Convert has reported the faults and left out the bytes it
  // refused.
  Convert(chars, from, TextMode::kText, c);
  SourceLine line;
  line.kind = LineKind::kText;
  line.text = std::move(c.bytes);
  line.columns = std::move(c.columns);
  line.at = At(1);
  Target().push_back(std::move(line));
}

void Parser::DrawingRow(const Chars& chars) {
  // A row begins with '|', and its colour row, in a coloured drawing, with ':'. Anything else is a
  // fault, whose cause is looked for below.
  bool coloured = blocks_.back().kind == Block::kColourDrawing;
  if (!chars.empty() && chars[0].c == '|') {
    Converted c;
    Convert(chars, 1, TextMode::kDrawing, c);
    SourceLine line;
    line.kind = coloured ? LineKind::kColourDrawing : LineKind::kPlainDrawing;
    // The cells start with the default colour; a colour row may then change single ones. A later
    // "@key default" does not reach back to them.
    for (uint8_t b : c.bytes) line.cells.push_back(Cell{coloured ? defaultKey_ : uint8_t{0x07}, b});
    line.at = At(1);
    Target().push_back(std::move(line));
    // From here until the next row one colour row is accepted.
    lastRowColoured_ = false;
    return;
  }
  if (coloured && !chars.empty() && chars[0].c == ':') {
    // Set when a drawing opens and after each colour row, so this refuses both a colour row before
    // the first drawing row and a second one for the same row.
    if (lastRowColoured_) {
      diag_.Error(At(1), "a colour row must follow the drawing row it colours");
      return;
    }
    lastRowColoured_ = true;
    // There is a last line to take: lastRowColoured_ is false only after a row of this drawing was
    // added, and @key, the one directive that can come between, adds none.
    SourceLine& row = Target().back();
    for (std::size_t i = 1; i < chars.size(); ++i) {
      const Ch& ch = chars[i];
      // Position i of the colour row colours cell i - 1, since the ':' itself has no cell. One
      // fault is enough for the whole surplus.
      if (i - 1 >= row.cells.size()) {
        diag_.Error(At(ch.column), "the colour row is longer than its drawing row");
        return;
      }
      // A blank leaves the cell in the default colour, so a shorter colour row or one with gaps is
      // fine.
      if (ch.c == ' ') continue;
      auto key = keys_.find(ch.c);
      if (key == keys_.end()) {
        // The other keys of the row are still looked up, so each unknown one gets its own message.
        diag_.Error(At(ch.column), "unknown colour key " + Quoted(ch.c) + " (define it with @key)");
        continue;
      }
      row.cells[i - 1].attribute = key->second;
    }
    return;
  }
  if (!ClosedLater()) {
    // The @end is missing, not the bar: one fault for the cause, and the
    // line read again as what it is.
    const OpenBlock open = blocks_.back();
    diag_.Error(At(1), "the @" + open.name + " opened at " + std::to_string(open.at.line) + ":" +
                           std::to_string(open.at.column) + " is not closed by @end");
    blocks_.pop_back();
    lastRowColoured_ = true;
    ++unclosedDrawings_;
    // This recurses no deeper: with the drawing taken off, the innermost block is a menu screen or
    // none, and the line is read as text.
    return Line(chars);
  }
  diag_.Error(At(1), std::string("a drawing row begins with '|'") +
                         (coloured ? ", its colour row with ':'" : "") +
                         " (write '|' alone for an empty row)");
}

// Whether an @end follows before anything that a drawing cannot hold.
bool Parser::ClosedLater() const {
  // Works on the raw text and changes no state, so the lines looked at here are still read
  // normally afterwards.
  for (std::size_t start = nextLine_; start < content_.size();) {
    std::size_t end = content_.find('\n', start);
    if (end == std::string_view::npos) end = content_.size();
    std::string line = Lower(std::string(content_.substr(start, end - start)));
    start = end + 1;
    if (line.empty() || line[0] != '@' || line.rfind("@@", 0) == 0 || line.rfind("@#", 0) == 0)
      continue;
    std::size_t nameEnd = line.find_first_of(" \t\r");
    // The name ends at a blank, a tab or the carriage return of a CR LF file; without the last,
    // "@end" in such a file would not be recognised.
    std::string name = line.substr(1, nameEnd == std::string::npos ? nameEnd : nameEnd - 1);
    if (name == "end") return true;
    // Any directive but @key cannot stand in a drawing, so it shows that the drawing should have
    // ended before it.
    if (name != "key") return false;
  }
  return false;
}

// Appends the bytes of chars from `from` on to `out` and returns false if any character was
// refused. It goes on after a fault, so that one pass reports all of them. The order of the tests
// matters: markup comes first, then plain forms, then transliteration, then the strict mapping.
bool Parser::Convert(const Chars& chars, std::size_t from, TextMode mode, Converted& out) {
  bool ok = true;
  for (std::size_t i = from; i < chars.size(); ++i) {
    const Ch& ch = chars[i];
    if (mode != TextMode::kDrawing && ch.c == '{') {
      // The call stands before `&& ok` so that it is made even after an earlier fault; otherwise
      // `i` would not move past the markup.
      ok = Markup(chars, i, mode, out) && ok;
      continue;
    }
    // In fields and drawings a tab is not converted here and is refused below as a control
    // character.
    if (mode == TextMode::kText && (ch.c == '\t' || ch.c == '\f')) {
      out.Add(ch.c == '\t' ? pub::kTab : pub::kFormFeed, ch.column);
      continue;
    }
    if (const PlainForm* plain = asciiTypography_ ? FindPlainForm(ch.c) : nullptr) {
      // One character can become several bytes; each gets the column of that character, so a later
      // fault still points at it.
      for (char p : plain->plain) out.Add(static_cast<uint8_t>(p), ch.column);
      continue;
    }
    // Control characters are kept out, so they are refused below in this mode too.
    if (result_.characters == CharacterMode::kTransliterate && ch.c >= 0x20 && ch.c != 0x7F) {
      ok = Transliterate(chars, i, mode, out) && ok;
      continue;
    }
    // A faulty cell of a drawing still holds its place, so that its colour
    // row is not found too long.
    auto fault = [&](const std::string& message) {
      diag_.Error(At(ch.column), message);
      if (mode == TextMode::kDrawing) out.Add(' ', ch.column);
      ok = false;
    };
    if (ch.c < 0x20 || ch.c == 0x7F) {
      fault("control character " + Quoted(ch.c) +
            " is not allowed here; write the glyph of the byte you mean");
      continue;
    }
    // The strict case: a character has to have a byte of its own. U+00E9, an e with an acute
    // accent, is byte 130.
    std::optional<uint8_t> b = UnicodeToCp437(ch.c);
    if (!b) {
      fault(NoCp437Form(ch.c));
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

// Transliterating: the characters up to the next markup, tab or control
// character, together, so that a word is transliterated whole; a drawing
// keeps one cell for each character.
bool Parser::Transliterate(const Chars& chars, std::size_t& i, TextMode mode, Converted& out) {
  CharacterTally& tally = diag_.Characters();
  if (mode == TextMode::kDrawing) {
    const Ch& ch = chars[i];
    uint8_t b = ToCp437Cell(ch.c);
    // The byte is stored either way; a character without a form of its own is also counted for the
    // summary warning.
    if (!UnicodeToCp437(ch.c)) tally.Count(ch.c, At(ch.column));
    out.Add(b, ch.column);
    return true;
  }
  std::size_t end = i;
  auto plain = [&](char32_t c) {
    return c != '{' && c != '\t' && c != '\f' && c >= 0x20 && c != 0x7F;
  };
  while (end < chars.size() && plain(chars[end].c)) ++end;
  std::u32string text;
  for (std::size_t k = i; k < end; ++k) text.push_back(chars[k].c);
  // All of the run is converted in one call, so characters with plain forms further on in it,
  // which Convert has not looked at, are handled through this option.
  Cp437Text t = ToCp437(text, {.plainTypography = asciiTypography_});
  // The entries are positions in `text`, which begins at chars[i], so i is added to find the
  // column.
  for (std::size_t r : t.replaced) tally.Count(text[r], At(chars[i + r].column));
  if (t.missingLibrary) tally.NoteMissingLibrary();
  bool ok = true;
  for (std::size_t k = 0; k < t.bytes.size(); ++k) {
    // t.from[k] is the position of the character that byte k came from. A replacement of three
    // letters has three bytes that lead back to one character.
    Ch ch = chars[i + t.from[k]];
    if (mode == TextMode::kText && !CheckTextByte(t.bytes[k], ch, true)) {
      ok = false;
      continue;
    }
    out.Add(t.bytes[k], ch.column);
  }
  // The loop in Convert adds 1, so `i` is left on the last character used. The run has at least
  // one character, because Convert has already taken out what would end it, so `i` cannot move
  // backwards.
  i = end - 1;
  return ok;
}

// A glyph whose byte a text line reads as something else is refused, so that
// what the author sees in the source is what the reader shows.
bool Parser::CheckTextByte(uint8_t b, Ch ch, bool fromGlyph) {
  // Refused in either form, as a glyph or as {#13}: the byte would end the stored line early.
  if (b == pub::kLineEnd) {
    diag_.Error(At(ch.column), "byte 13 cannot stand in a text line (it ends the line)");
    return false;
  }
  // A byte written as {#n} was asked for by number, so the checks on how a glyph would be read do
  // not apply to it.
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
  // The default page-break byte 255 is also the code page 437 form of the no-break space. If the
  // source has set @page-break-char itself, the general message below is used instead.
  if (b == result_.pageBreakChar && ch.c == U'\u00A0' && !seen_.count("page-break-char")) {
    // Pasted prose has these; that the byte is also the page break is
    // nothing the author chose.
    diag_.Error(At(ch.column), Describe(ch.c) +
                                   " is not shown by the reader (its byte is the page-break "
                                   "character); write a blank (or use @typography ascii)");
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
  // Begins with `i` on the '{' and leaves it on the last character used, to which the loop in
  // Convert adds 1. The bytes take the column of the '{'.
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
    // The rest of the line is given up, since it cannot be told where the markup was meant to end;
    // reading it on would add further faults.
    i = chars.size();
    return false;
  }
  std::string name = Utf8Of(chars, i + 1, close);
  i = close;
  // {#65} and {#0x41} both give byte 65. A '#' without a number goes on to the unknown names.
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
  // {page} takes the byte in force now, and for that reason @page-break-char is refused once there
  // is text.
  std::optional<uint8_t> byte =
      name == "page" ? std::optional<uint8_t>(result_.pageBreakChar) : MarkupByte(name);
  if (!byte || mode != TextMode::kText) {
    std::string hint;
    if (mode != TextMode::kText) {
      hint = " (only {#n} and {{ here)";
    } else if (auto near = NearestMarkup(name)) {
      hint = " (did you mean {" + std::string(*near) + "}?)";
    }
    diag_.Error(At(open.column), "unknown markup {" + name + "}" + hint);
    return false;
  }
  out.Add(*byte, open.column);
  return true;
}

std::optional<std::vector<uint8_t>> Parser::Field(const Chars& chars, std::size_t from,
                                                  std::size_t capacity, const char* what,
                                                  bool cut) {
  // Blanks at the end are dropped before conversion. An empty value is valid and gives an empty
  // vector; nullopt means that a fault was reported.
  std::size_t to = chars.size();
  while (to > from && chars[to - 1].c == ' ') --to;
  Chars value(chars.begin() + static_cast<std::ptrdiff_t>(from),
              chars.begin() + static_cast<std::ptrdiff_t>(to));
  Converted c;
  if (!Convert(value, 0, TextMode::kField, c)) return std::nullopt;
  // The length is counted in bytes after conversion, so {#65} takes one place and not five.
  // columns[capacity] is the place of the first byte that does not fit.
  if (c.bytes.size() > capacity && cut) {
    diag_.Warning(At(c.columns[capacity]),
                  std::string(what) + " is " + std::to_string(c.bytes.size()) +
                      " characters long and is cut to " + std::to_string(capacity));
    // The cut can fall just behind a word, so blanks now at the end are removed again and the
    // result may be shorter than the capacity.
    c.bytes.resize(capacity);
    while (!c.bytes.empty() && c.bytes.back() == ' ') c.bytes.pop_back();
  }
  if (c.bytes.size() > capacity) {
    diag_.Error(At(c.columns[capacity]),
                std::string(what) + " is " + std::to_string(c.bytes.size()) +
                    " characters long; at most " + std::to_string(capacity) + " fit");
    return std::nullopt;
  }
  return c.bytes;
}

// words[i] must exist, so callers check ArgumentCount first. The range passed in is also what
// makes the callers' casts to 8 or 16 bits lossless.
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

// Reports a bad colour and returns nothing, so the caller keeps the earlier value.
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
  std::string_view order = ArgumentOrder(directive);
  std::string got = "it got " + std::to_string(words.size());
  if (words.size() > n) {
    // Surplus arguments are reported at the first one too many; missing ones have no place of
    // their own and are reported at the directive.
    diag_.Error(At(words[n].column),
                "too many arguments for @" + directive + ": it takes " + std::to_string(n) +
                    (order.empty() ? "" : " (" + std::string(order) + ")") + ", " + got);
  } else {
    diag_.Error(at, "@" + directive + " needs " + std::to_string(n) + " argument" +
                        (n == 1 ? "" : "s") + (order.empty() ? "" : ", " + std::string(order)) +
                        "; " + got);
  }
  return false;
}

bool Parser::Once(const std::string& name, Location at) {
  // emplace leaves an existing entry alone, so a third use still names the first line. The
  // directive counts as given even if its arguments turn out to be faulty, and the value set first
  // stands.
  auto [it, fresh] = seen_.emplace(name, at.line);
  if (!fresh) {
    diag_.Error(at, "@" + name + " given twice (first at line " + std::to_string(it->second) + ")");
  }
  return fresh;
}

void Parser::Directive(const Chars& chars) {
  std::size_t end = 1;
  while (end < chars.size() && chars[end].c != ' ' && chars[end].c != '\t') ++end;
  // Names are compared in lower case, so @Title and @TITLE are the same directive.
  std::string name = Lower(Utf8Of(chars, 1, end));
  if (name.rfind("#", 0) == 0) return;  // a comment
  Location at = At(1);
  // Where the arguments begin, or chars.size() if there are none; the handlers test for that.
  std::size_t argsAt = end;
  while (argsAt < chars.size() && (chars[argsAt].c == ' ' || chars[argsAt].c == '\t')) ++argsAt;
  // American spellings are the same directives.
  for (auto [from, to] :
       {std::pair{"color-drawing", "colour-drawing"}, std::pair{"colors", "colours"},
        std::pair{"menu-colors", "menu-colours"}}) {
    // Done before any name is compared, so that Once sees @colors after @colours as the same
    // directive given twice.
    if (name == from) name = to;
  }
  bool inDrawing = !blocks_.empty() && blocks_.back().kind != Block::kMenuScreen;
  if (name == "end") {
    if (blocks_.empty()) {
      if (unclosedDrawings_ > 0) {
        --unclosedDrawings_;  // its drawing was already reported
        return;
      }
      diag_.Error(at, "@end without an open @menu-screen or drawing");
      return;
    }
    // Tested before the block is taken off, because the fault belongs at the place where the menu
    // screen was opened.
    if (blocks_.back().kind == Block::kMenuScreen && result_.menuScreen.empty())
      diag_.Error(blocks_.back().at, "the menu screen has no lines");
    lastRowColoured_ = true;
    // Closes the innermost block: in a menu screen with a drawing, the first @end ends the drawing
    // and the second the menu screen. Surplus arguments are reported but do not keep it open.
    blocks_.pop_back();
    if (argsAt < chars.size()) diag_.Error(At(chars[argsAt].column), "too many arguments for @end");
    return;
  }
  // Comes before the test for drawings, so keys can be defined between the rows as well as
  // outside.
  if (name == "key") return Key(chars, argsAt, at);
  if (inDrawing) {
    diag_.Error(at, "@" + name + " is not allowed inside a drawing (close it with @end)");
    return;
  }
  TopDirective(name, chars, argsAt, at);
}

void Parser::TopDirective(const std::string& name, const Chars& chars, std::size_t argsAt,
                          Location at) {
  // Splitting is harmless for directives that take free text: @title, @header, @info, @section and
  // @ansi read from argsAt and keep the blanks between words.
  std::vector<Word> words = SplitWords(chars, argsAt);
  PublicationSource& r = result_;
  bool inMenuScreen = InMenuScreen();
  // Opens a drawing. lastRowColoured_ is set so that a colour row cannot refer to a line from
  // before the drawing.
  auto block = [&](Block kind) {
    if (!ArgumentCount(words, 0, name, at)) return;
    blocks_.push_back({kind, at, name});
    lastRowColoured_ = true;
  };
  if (name == "drawing") return block(Block::kDrawing);
  if (name == "colour-drawing") return block(Block::kColourDrawing);
  if (name == "ansi") return Ansi(chars, argsAt, at);
  // The order is the rule: what is handled above may stand in a menu screen, what follows may not.
  if (inMenuScreen) {
    diag_.Error(at, "@" + name + " is not allowed inside @menu-screen (close it with @end)");
    return;
  }
  if (name == "title") {
    if (!Once(name, at)) return;
    if (auto v = Field(chars, argsAt, pub::kTitleCapacity, "the title", cutLongTitle_))
      r.title = *v;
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
      // Each colour is checked by itself, so several bad ones are reported together and the good
      // ones are still taken.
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
    // These lines may be given repeatedly, so there is no Once; the limit is tested before the
    // text is read.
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
    // Once also records the directive when the arguments are missing, so a second @output is
    // reported as a repetition.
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
    // "@output block 500" sets right 3 and a limit of 500 lines. The other rights take one word,
    // and the line limit then stays 0.
    if (ArgumentCount(words, r.outputRights == 3 ? 2 : 1, name, at) && r.outputRights == 3) {
      if (auto n = Number(words, 1, 1, 65535, name)) r.outputLineCap = uint16_t(*n);
    }
  } else if (name == "page-break-char") {
    if (!Once(name, at) || !ArgumentCount(words, 1, name, at)) return;
    // Bytes already stored were checked against the old character, and a {page} among them was
    // written with it.
    if (TextStarted() || !r.sections.empty()) {
      diag_.Error(at, "@page-break-char must come before the text");
      return;
    }
    std::optional<uint8_t> b;
    Chars arg(chars.begin() + static_cast<std::ptrdiff_t>(argsAt), chars.end());
    // A number needs at least one character after the '#'. A lone '#' is the character itself and
    // the same as #35.
    if (words[0].text.size() > 1 && words[0].text[0] == '#') {
      if (auto n = ParseNumber(words[0].text.substr(1)); n && *n <= 255) b = uint8_t(*n);
    } else if (arg.size() == 1) {
      b = UnicodeToCp437(arg[0].c);
    }
    // A character that is shown, or that means something else, cannot vanish.
    auto forbidden = [](uint8_t c) {
      // Letters are text: every later one would be a fault, whether or not a phrase holds it.
      if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return true;
      if (c == 0 || c == 32 || c == pub::kLineEnd || c == pub::kTab || c == pub::kFormFeed ||
          c == pub::kRunLineWithAttributes || pub::IsControlByte(c) || pub::IsPhraseCode(c))
        return true;
      // A dictionary phrase that holds the character would bring it into the text unseen. The
      // counter is an int so that the loop ends whatever the last code is.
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
  } else if (name == "typography") {
    if (!Once(name, at) || !ArgumentCount(words, 1, name, at)) return;
    std::string v = Lower(words[0].text);
    if (v != "ascii" && v != "exact") {
      diag_.Error(At(words[0].column), "@typography takes ascii or exact (the default)");
      return;
    }
    // Applies from the next line on and replaces the choice made in the options, in both
    // directions.
    asciiTypography_ = v == "ascii";
  } else if (name == "characters") {
    if (!Once(name, at) || !ArgumentCount(words, 1, name, at)) return;
    std::string v = Lower(words[0].text);
    if (v != "strict" && v != "transliterate") {
      diag_.Error(At(words[0].column), "@characters takes strict or transliterate");
      return;
    }
    // Takes effect from here: a title given above this line was still read under the earlier mode.
    r.characters = v == "strict" ? CharacterMode::kStrict : CharacterMode::kTransliterate;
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
    // With "off" the lines are read and kept all the same; only the flag differs.
    r.menuScreenFlag = v == "on" ? 1 : 0;
    blocks_.push_back({Block::kMenuScreen, at, name});
  } else {
    std::string hint;
    // A name too far from all known ones gets no suggestion, and the message ends with the note on
    // '@@'.
    if (auto near = Nearest(name, kDirectives))
      hint = " (did you mean @" + std::string(*near) + "?)";
    diag_.Error(at, "unknown directive @" + name + hint +
                        "; a text line that begins with '@' is written '@@'");
  }
}

void Parser::Key(const Chars& chars, std::size_t argsAt, Location at) {
  std::vector<Word> words = SplitWords(chars, argsAt);
  if (!ArgumentCount(words, 2, "key", at)) return;
  // Decoded so that characters are counted and not bytes: a box-drawing glyph is three bytes of
  // UTF-8 but one key.
  Chars keyChars = DecodeLine(words[0].text);
  bool isDefault = Lower(words[0].text) == "default";
  // '|' and ':' are refused because they mark the rows of a drawing.
  if (!isDefault && (keyChars.size() != 1 || keyChars[0].c == ':' || keyChars[0].c == '|')) {
    diag_.Error(At(words[0].column), "a colour key is one character (not ':' or '|'), or default");
    return;
  }
  auto a = Attribute(words, 1, "key");
  if (!a) return;
  if (isDefault) {
    defaultKey_ = *a;
  } else {
    // A key given again replaces its colour for later rows; rows already coloured hold the
    // attribute itself and do not change.
    keys_[keyChars[0].c] = *a;
  }
}

void Parser::CloseSection() {
  if (result_.sections.empty()) return;
  // No line has been added since the section began. Lines of the menu screen are kept elsewhere
  // and do not count.
  if (result_.lines.size() == sectionLinesAtStart_) {
    diag_.Error(result_.sections.back().at, "the section has no lines");
  }
}

void Parser::StartSection(const Chars& chars, std::size_t argsAt, Location at) {
  // The section before is checked first, since the next statement overwrites the count that the
  // check needs.
  CloseSection();
  sectionLinesAtStart_ = result_.lines.size();
  auto& sections = result_.sections;
  if (sections.size() == pub::kMaxSections) {
    diag_.Error(at, "more than 140 sections");
    return;
  }
  SourceSection s;
  s.firstLine = static_cast<uint32_t>(result_.lines.size() + 1);
  s.at = at;
  s.hasCaption = argsAt < chars.size();
  if (s.hasCaption) {
    std::size_t captions = static_cast<std::size_t>(std::count_if(
        sections.begin(), sections.end(), [](const SourceSection& x) { return x.hasCaption; }));
    // While captions have no gap, the captioned sections are exactly the first ones. With sections
    // 1 and 2 captioned and 3 not, a caption on section 4 finds 2 < 3 and is refused.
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
  // Added even if the caption was faulty, so that the sections after it keep their numbers and its
  // lines belong to it.
  sections.push_back(std::move(s));
}

void Parser::Ansi(const Chars& chars, std::size_t argsAt, Location at) {
  if (argsAt >= chars.size()) {
    diag_.Error(at, "@ansi needs the path of an art file");
    return;
  }
  // The rest of the line is the path, so it may hold blanks; those at the end are dropped.
  std::string path = Utf8Of(chars, argsAt);
  while (!path.empty() && path.back() == ' ') path.pop_back();
  // A relative path starts from the base directory; an absolute one replaces it, as operator/ of
  // std::filesystem::path does.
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
  // The importer stops one row past what an image holds, so that art taller
  // than that is refused here, not cut short or folded.
  if (rows.size() > pub::kMaxLines) {
    diag_.Error(At(chars[argsAt].column),
                "the art file " + full.string() + " has more than the 16,800 rows one image holds");
    return;
  }
  for (auto& cells : rows) {
    SourceLine line;
    line.kind = LineKind::kColourDrawing;
    line.cells = std::move(cells);
    // The rows have no place of their own in this source, so faults found in them later point at
    // the @ansi line.
    line.at = at;
    Target().push_back(std::move(line));
  }
}

void Parser::Finish() {
  // Runs after the last line. What is still open here reached the end of the source; a drawing
  // that DrawingRow gave up is no longer on the stack and is not reported twice.
  for (const OpenBlock& b : blocks_) {
    diag_.Error(b.at, "the @" + b.name + " opened at " + std::to_string(b.at.line) + ":" +
                          std::to_string(b.at.column) + " is not closed by @end");
  }
  CloseSection();
  auto& r = result_;
  // Two lines before the first @section make its firstLine 3. A publication without sections may
  // hold text freely.
  if (!r.sections.empty() && r.sections.front().firstLine != 1 && !r.lines.empty()) {
    diag_.Error(r.lines.front().at,
                "text before the first @section: once there are sections, every line belongs "
                "to one");
  }
}

}  // namespace

bool CheckUtf8(std::string_view content, Diagnostics& diagnostics) {
  constexpr std::size_t kShown = 50;
  // malformed counts the bad bytes, validWide the valid sequences of more than one byte, and c1
  // those bad bytes that lie in 80h to 9Fh. The guess at the encoding below rests on these three.
  std::size_t malformed = 0, validWide = 0, c1 = 0;
  Location first, cut;
  int line = 1, column = 1;
  for (std::size_t at = 0; at < content.size();) {
    if (content[at] == '\n') {
      ++line;
      column = 1;
      ++at;
      continue;
    }
    Utf8Char u = DecodeUtf8(content, at);
    if (!u.valid) {
      uint8_t b = static_cast<uint8_t>(content[at]);
      c1 += b >= 0x80 && b <= 0x9F;
      if (malformed == 0) first = {line, column};
      // The first 50 are listed one by one; the place of the 51st is kept for the line that sums
      // up the rest.
      if (malformed < kShown) diagnostics.Error({line, column}, "malformed UTF-8");
      if (malformed == kShown) cut = {line, column};
      ++malformed;
    } else if (u.length > 1) {
      ++validWide;
    }
    // Carriage returns, byte-order marks and combining marks take no column; a malformed byte
    // does, as in DecodeLine.
    if (!(u.valid && (u.value == '\r' || u.value == 0xFEFF || IsCombining(u.value)))) ++column;
    at += u.length;
  }
  if (malformed > kShown) {
    std::string more = std::to_string(malformed - kShown), grouped;
    for (std::size_t i = 0; i < more.size(); ++i) {
      // A comma goes in wherever a multiple of three digits remains: 1234 becomes 1,234.
      if (i > 0 && (more.size() - i) % 3 == 0) grouped += ',';
      grouped += more[i];
    }
    diagnostics.Error(cut, "and " + grouped + " more malformed UTF-8 bytes");
  }
  // Single high bytes and no real UTF-8 at all: an 8-bit file. Bytes 80h to
  // 9Fh are controls in Latin-1 but quotes and dashes in Windows-1252.
  if (malformed > 0 && validWide == 0) {
    // One valid sequence of several bytes is enough to keep this advice out, since the file is
    // then UTF-8 with damage and converting it would spoil the good characters.
    std::string from = c1 > 0 ? "windows-1252" : "latin1";
    diagnostics.Error(first, std::string("the file looks like ") +
                                 (c1 > 0 ? "Windows-1252" : "Latin-1") +
                                 " text, not UTF-8; convert it with: iconv -f " + from +
                                 " -t utf-8 " + diagnostics.File() + " > NEW-FILE");
  }
  return malformed == 0;
}

PublicationSource ParseSource(std::string_view content, const std::filesystem::path& baseDirectory,
                              Diagnostics& diagnostics, ParseOptions options) {
  // The parser lives for this expression only, so its view of the content and its reference to the
  // diagnostics last long enough.
  return Parser(content, baseDirectory, diagnostics, options).Run();
}

}  // namespace quire::bind
