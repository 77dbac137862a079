#include "bind/markdown_import.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bind/cp437.h"
#include "bind/markdown_limits.h"
#include "bind/output_file.h"
#include "bind/source_parser.h"
#include "bind/typography.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"

namespace quire::bind {

namespace pub = quire::publication;

namespace {

constexpr int kDefaultWidth = 76;
constexpr uint8_t kDefaultMargin = 2;
constexpr int kDefaultSectionLevels = 2;
constexpr int kMinTextWidth = 10;
constexpr std::size_t kMaxLineBytes = 255;  // the reader's decoded line
// Deeper nesting than kMaxNesting (markdown_limits.h) is laid out at that
// depth (and inlines nested deeper as plain text), so that no source can
// exhaust the stack or copy its indentation at every level.
constexpr std::size_t kMaxPlacedFaults = 100;
constexpr std::size_t kMaxKeptLines = 4 * pub::kMaxLines;

// Box-drawing and rule characters of code page 437.
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3, kDoubleHorizontal = 0xCD;
constexpr uint8_t kTopLeft = 0xDA, kTopTee = 0xC2, kTopRight = 0xBF;
constexpr uint8_t kLeftTee = 0xC3, kCross = 0xC5, kRightTee = 0xB4;
constexpr uint8_t kBottomLeft = 0xC0, kBottomTee = 0xC1, kBottomRight = 0xD9;
constexpr uint8_t kBullet = 0xF9;  // a small centred dot

enum Style : uint8_t { kPlain, kItalic, kBold, kCode };
constexpr uint8_t kHardBreak = 0xFF;  // in `style`: a line break, not a character

uint8_t OnByte(uint8_t style) {
  return style == kItalic ? pub::kItalicOn : style == kBold ? pub::kBoldOn : pub::kUnderlineOn;
}
uint8_t OffByte(uint8_t style) {
  return style == kItalic ? pub::kItalicOff : style == kBold ? pub::kBoldOff : pub::kUnderlineOff;
}

// One laid-out character: a code page 437 byte in a style. `reference` marks
// the "[n]" after a link, which a caption leaves out.
struct SChar {
  uint8_t byte = ' ';
  uint8_t style = kPlain;
  bool reference = false;
};
using SText = std::vector<SChar>;

SText Plain(std::string_view s) {
  SText out;
  for (char c : s) out.push_back({static_cast<uint8_t>(c), kPlain, false});
  return out;
}
// "[n]", the number of a link. (Built by appending: GCC 12 sees a false
// overlap in "[" + to_string(n) + "]".)
std::string Reference(std::size_t n) {
  std::string s(1, '[');
  s.append(std::to_string(n));
  s.push_back(']');
  return s;
}

SText Repeated(uint8_t byte, std::size_t n) {
  return SText(n, SChar{byte, kPlain, false});
}

// The front matter keys: the source format's settings, plus two of layout.
constexpr std::string_view kSettingKeys[] = {
    "title",       "margin",     "scheme", "colours", "colors", "menu-colours",
    "menu-colors", "menu-style", "header", "info",    "output", "compression"};

struct LayoutSettings {
  int width = kDefaultWidth;
  int sectionLevels = kDefaultSectionLevels;
  bool marginGiven = false;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

std::vector<std::string_view> SplitLines(std::string_view content) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  while (start < content.size()) {
    std::size_t end = content.find('\n', start);
    if (end == std::string_view::npos) end = content.size();
    std::string_view line = content.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

std::string_view TrimRight(std::string_view s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// The character column of byte `at` of a line, as an editor shows it.
int CharColumn(std::string_view line, std::size_t at) {
  int column = 1;
  for (std::size_t i = 0; i < std::min(at, line.size());) {
    Utf8Char u = DecodeUtf8(line, i);
    i += u.length;
    column += !(u.valid && IsCombining(u.value));
  }
  return column;
}

// Reads the front matter into a source of directives, line for line and
// column for column ("title: X" becomes "@title X"), so that the settings
// are read by the source format's own parser and its faults stand at their
// places in the Markdown file. Returns the number of lines it took.
std::size_t FrontMatter(const std::vector<std::string_view>& lines, std::string& directives,
                        LayoutSettings& layout, Diagnostics& diag) {
  if (lines.empty() || TrimRight(lines[0]) != "---") return 0;
  std::size_t close = 1;
  while (close < lines.size() && TrimRight(lines[close]) != "---" &&
         TrimRight(lines[close]) != "...")
    ++close;
  if (close == lines.size()) {
    diag.Error({1, 1}, "the front matter opened at 1:1 is not closed by ---");
    return lines.size();
  }
  directives += "\n";
  for (std::size_t i = 1; i < close; ++i) {
    const int number = static_cast<int>(i + 1);
    std::string_view line = lines[i];
    std::size_t colon = line.find(':');
    std::string_view trimmed = TrimRight(line);
    bool blank = trimmed.find_first_not_of(' ') == std::string_view::npos;
    if (blank || trimmed[0] == '#') {
      directives += "\n";
      continue;
    }
    std::string key =
        colon == std::string_view::npos ? "" : Lower(std::string(line.substr(0, colon)));
    bool keyForm = !key.empty() && std::all_of(key.begin(), key.end(), [](char c) {
      return (c >= 'a' && c <= 'z') || c == '-';
    });
    if (!keyForm) {
      diag.Error({number, 1}, "a front matter line is KEY: VALUE");
      directives += "\n";
      continue;
    }
    std::string value(line.substr(colon + 1));
    // Quotes around a value are YAML's, not part of it; blanks keep the columns.
    std::size_t first = value.find_first_not_of(' ');
    std::size_t last = value.find_last_not_of(" \t");
    if (first != std::string::npos && last > first &&
        (value[first] == '"' || value[first] == '\'') && value[last] == value[first]) {
      value[first] = ' ';
      value[last] = ' ';
    }
    if (key == "width" || key == "section-levels") {
      int column =
          static_cast<int>(colon) + 2 + static_cast<int>(first == std::string::npos ? 0 : first);
      std::string v = value.substr(0, last == std::string::npos ? 0 : last + 1);
      v.erase(0, v.find_first_not_of(' '));
      bool digits = !v.empty() && v.size() < 4 &&
                    std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
      int n = digits ? std::stoi(v) : -1;
      bool width = key == "width";
      int low = width ? 20 : 1, high = width ? 255 : 6;
      if (n < low || n > high) {
        diag.Error({number, column}, "bad number '" + v + "' for " + key + " (" +
                                         std::to_string(low) + " to " + std::to_string(high) + ")");
      } else {
        (width ? layout.width : layout.sectionLevels) = n;
      }
      directives += "\n";
      continue;
    }
    if (std::find(std::begin(kSettingKeys), std::end(kSettingKeys), key) ==
        std::end(kSettingKeys)) {
      diag.Error({number, 1}, "unknown front matter key '" + key +
                                  "' (title, margin, scheme, colours, menu-colours, menu-style, "
                                  "header, info, output, compression, width, section-levels)");
      directives += "\n";
      continue;
    }
    if (key == "margin") layout.marginGiven = true;
    directives += "@" + key + value + "\n";
  }
  return close + 1;
}

struct CmarkDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

std::string TypeOf(cmark_node* n) {
  const char* s = cmark_node_get_type_string(n);
  return s ? s : "";
}

class Renderer {
 public:
  Renderer(const std::vector<std::string_view>& lines, Diagnostics& diag, PublicationSource& out,
           const LayoutSettings& layout)
      : lines_(lines), diag_(diag), out_(out), layout_(layout) {}

  void Document(cmark_node* doc) {
    Blocks(doc, {}, {}, false);
    FlushLinks();
    if (!out_.sections.empty()) out_.sections.front().firstLine = 1;
    if (linesNotKept_ > 0)
      diag_.Error(notKeptAt_, "the publication has more than " + Thousands(kMaxKeptLines) +
                                  " lines, four times the " + Thousands(pub::kMaxLines) +
                                  " that fit; the rest is not laid out");
    if (faults_ > kMaxPlacedFaults)
      diag_.Error(lastAt_, std::to_string(faults_ - kMaxPlacedFaults) +
                               " more characters like those above cannot be shown");
  }

 private:
  using Prefix = std::vector<uint8_t>;

  // The blocks inside a container, a blank line between them unless tight.
  void Blocks(cmark_node* parent, const Prefix& first, const Prefix& rest, bool tight) {
    bool firstBlock = true;
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      if (!firstBlock && !tight) RequestBlank(rest);
      Block(n, firstBlock ? first : rest, rest);
      firstBlock = false;
    }
  }

  void Block(cmark_node* n, const Prefix& first, const Prefix& rest) {
    if (cmark_node_first_child(n) && IsContainer(n) && depth_ >= kMaxNesting)
      return Flattened(n, first, rest);
    Nested level(depth_);
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_PARAGRAPH:
        return Wrapped(Inlines(n), first, rest, At(n));
      case CMARK_NODE_HEADING:
        return Heading(n, first, rest);
      case CMARK_NODE_CODE_BLOCK:
        return CodeBlock(n, first, rest);
      case CMARK_NODE_THEMATIC_BREAK:
        return Emit(first, Repeated(kHorizontal, Width(first)), At(n));
      case CMARK_NODE_BLOCK_QUOTE: {
        Prefix f = first, r = rest;
        f.insert(f.end(), {kVertical, ' '});
        r.insert(r.end(), {kVertical, ' '});
        return Blocks(n, f, r, false);
      }
      case CMARK_NODE_LIST:
        return List(n, first, rest);
      case CMARK_NODE_HTML_BLOCK:
        return;  // markup for a web page, nothing a reader of the book should see
      default:
        if (TypeOf(n) == "table") return Table(n, first, rest);
        return Blocks(n, first, rest, false);
    }
  }

  Location At(cmark_node* n) const {
    int line = cmark_node_get_start_line(n);
    int byte = cmark_node_get_start_column(n);
    if (line < 1 || static_cast<std::size_t>(line) > lines_.size()) return {std::max(line, 1), 1};
    return {line, CharColumn(lines_[line - 1], static_cast<std::size_t>(std::max(byte - 1, 0)))};
  }

  int Width(const Prefix& prefix) const {
    return std::max(kMinTextWidth, layout_.width - static_cast<int>(prefix.size()));
  }

  // --- Nesting ----------------------------------------------------------

  // One level deeper while it lives.
  struct Nested {
    explicit Nested(int& depth) : depth_(depth) { ++depth_; }
    ~Nested() { --depth_; }
    int& depth_;
  };

  static bool IsContainer(cmark_node* n) {
    switch (cmark_node_get_type(n)) {
      case CMARK_NODE_BLOCK_QUOTE:
      case CMARK_NODE_LIST:
      case CMARK_NODE_ITEM:
      case CMARK_NODE_DOCUMENT:
      case CMARK_NODE_CUSTOM_BLOCK:
        return true;
      default:
        return false;
    }
  }

  void WarnTooDeep(cmark_node* n) {
    if (tooDeepWarned_) return;
    tooDeepWarned_ = true;
    diag_.Warning(At(n), "more than " + std::to_string(kMaxNesting) +
                             " levels of nesting: the deeper ones are laid out at that depth");
  }

  // The blocks of a container nested too deeply, one after another at its
  // depth; walked without recursion, however deep they go.
  void Flattened(cmark_node* n, const Prefix& first, const Prefix& rest) {
    WarnTooDeep(n);
    std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> walk(cmark_iter_new(n), cmark_iter_free);
    bool firstBlock = true;
    for (cmark_event_type e; (e = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
      cmark_node* block = cmark_iter_get_node(walk.get());
      if (e != CMARK_EVENT_ENTER || IsContainer(block)) continue;
      if (!firstBlock) RequestBlank(rest);
      Block(block, firstBlock ? first : rest, rest);
      firstBlock = false;
      // Past the block: its inlines are its own.
      cmark_iter_reset(walk.get(), block, CMARK_EVENT_EXIT);
    }
  }

  // The text of inlines nested too deeply, in one style, without recursion.
  void PlainInlines(cmark_node* parent, uint8_t style, SText& out) {
    std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> walk(cmark_iter_new(parent),
                                                            cmark_iter_free);
    for (cmark_event_type e; (e = cmark_iter_next(walk.get())) != CMARK_EVENT_DONE;) {
      cmark_node* n = cmark_iter_get_node(walk.get());
      if (e != CMARK_EVENT_ENTER) continue;
      const char* literal = cmark_node_get_literal(n);
      auto type = cmark_node_get_type(n);
      if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE)
        Convert(literal ? literal : "", style, cmark_node_get_start_line(n), 0, out);
      else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK)
        out.push_back({' ', style, false});
    }
  }

  // --- Characters -------------------------------------------------------

  // The place of the nth `c` on a source line from byte `from`, or of `from`.
  Location Find(int line, std::size_t from, char32_t c, int nth) const {
    if (line < 1 || static_cast<std::size_t>(line) > lines_.size()) return {std::max(line, 1), 1};
    std::string_view s = lines_[line - 1];
    for (std::size_t at = from; at < s.size();) {
      Utf8Char u = DecodeUtf8(s, at);
      if (u.valid && u.value == c && nth-- == 0) return {line, CharColumn(s, at)};
      at += u.length;
    }
    return {line, CharColumn(s, from)};
  }

  // Appends the code page 437 form of UTF-8 text; `line`/`from` say where in
  // the source it was written, for the faults.
  void Convert(std::string_view utf8, uint8_t style, int line, std::size_t from, SText& out) {
    std::map<char32_t, int> seen;
    for (std::size_t at = 0; at < utf8.size();) {
      Utf8Char u = DecodeUtf8(utf8, at);
      at += u.length;
      char32_t c = u.value;
      int nth = seen[c]++;
      if (c == '\t' || c == '\n') c = ' ';
      if (const PlainForm* plain = FindPlainForm(c)) {
        for (char p : plain->plain) out.push_back({static_cast<uint8_t>(p), style, false});
        continue;
      }
      auto fault = [&](const std::string& message) {
        // Placing a fault looks along its line: past a hundred the rest are counted.
        if (++faults_ > kMaxPlacedFaults) return;
        diag_.Error(Find(line, from, c, nth), message);
      };
      if (c < 0x20 || c == 0x7F) {
        fault("control character U+" + Hex(c) + " is not allowed here");
        continue;
      }
      std::optional<uint8_t> b = UnicodeToCp437(c);
      if (!b) {
        fault(NoCp437Form(c));
        continue;
      }
      out.push_back({*b, style, false});
    }
  }

  static std::string Hex(char32_t c) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%04X", static_cast<unsigned>(c));
    return buffer;
  }

  // --- Inlines ----------------------------------------------------------

  SText Inlines(cmark_node* parent) {
    SText out;
    InlinesInto(parent, kPlain, out);
    return out;
  }

  void InlinesInto(cmark_node* parent, uint8_t style, SText& out) {
    if (depth_ >= 2 * kMaxNesting) return PlainInlines(parent, style, out);
    Nested level(depth_);
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      const char* literal = cmark_node_get_literal(n);
      std::string_view text = literal ? literal : "";
      int line = cmark_node_get_start_line(n);
      std::size_t from = static_cast<std::size_t>(std::max(cmark_node_get_start_column(n) - 1, 0));
      switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
          Convert(text, style, line, from, out);
          break;
        case CMARK_NODE_CODE:
          Convert(text, kCode, line, from, out);
          break;
        case CMARK_NODE_SOFTBREAK:
          out.push_back({' ', style, false});
          break;
        case CMARK_NODE_LINEBREAK:
          out.push_back({' ', kHardBreak, false});
          break;
        case CMARK_NODE_EMPH:
          InlinesInto(n, style == kCode ? kCode : kItalic, out);
          break;
        case CMARK_NODE_STRONG:
          InlinesInto(n, style == kCode ? kCode : kBold, out);
          break;
        case CMARK_NODE_LINK:
          Link(n, style, out);
          break;
        case CMARK_NODE_IMAGE:
          InlinesInto(n, style, out);  // the alt text
          break;
        case CMARK_NODE_HTML_INLINE:
          break;
        default:
          InlinesInto(n, style, out);  // strikethrough and the like: their text
          break;
      }
    }
  }

  // A link's text, then the number of its address in the list at the end of
  // the section; a link whose text is its address needs no number.
  void Link(cmark_node* n, uint8_t style, SText& out) {
    std::size_t start = out.size();
    InlinesInto(n, style, out);
    std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
    if (url.empty()) return;
    std::string shown;
    for (std::size_t i = start; i < out.size(); ++i) shown += static_cast<char>(out[i].byte);
    if (shown == url || "mailto:" + shown == url) return;
    auto it =
        std::find_if(links_.begin(), links_.end(), [&](const auto& l) { return l.url == url; });
    if (it == links_.end()) {
      links_.push_back({url, At(n)});
      it = links_.end() - 1;
    }
    SText ref = Plain(Reference(static_cast<std::size_t>(it - links_.begin()) + 1));
    for (SChar& c : ref) c.reference = true;
    out.insert(out.end(), ref.begin(), ref.end());
  }

  // --- Lines ------------------------------------------------------------

  // Words of laid-out text filled into lines of at most `width` columns; a
  // blank between two words keeps their style only when both have it.
  static std::vector<SText> Wrap(const SText& text, int width) {
    std::vector<SText> lines(1);
    auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::size_t i = 0;
    bool breakPending = false;
    while (i < text.size()) {
      if (text[i].style == kHardBreak) {
        breakPending = true;
        ++i;
        continue;
      }
      if (text[i].byte == ' ') {
        ++i;
        continue;
      }
      SText word;
      while (i < text.size() && text[i].byte != ' ' && text[i].style != kHardBreak)
        word.push_back(text[i++]);
      if (breakPending) {
        lines.emplace_back();
        breakPending = false;
      }
      SText& line = lines.back();
      if (!line.empty() && line.size() + 1 + word.size() > limit) lines.emplace_back();
      SText& target = lines.back();
      if (!target.empty()) {
        uint8_t style =
            target.back().style == word.front().style ? word.front().style : uint8_t{kPlain};
        target.push_back({' ', style, false});
      }
      // A word longer than the line is cut.
      for (std::size_t k = 0; k < word.size(); ++k) {
        if (lines.back().size() >= limit) lines.emplace_back();
        lines.back().push_back(word[k]);
      }
    }
    return lines;
  }

  void Wrapped(const SText& text, const Prefix& first, const Prefix& rest, Location at) {
    std::vector<SText> lines = Wrap(text, Width(rest));
    for (std::size_t i = 0; i < lines.size(); ++i) Emit(i == 0 ? first : rest, lines[i], at);
  }

  void RequestBlank(const Prefix& prefix) {
    if (out_.lines.empty()) return;
    blankPending_ = true;
    blankPrefix_ = prefix;
  }

  void FlushBlank() {
    if (!blankPending_) return;
    blankPending_ = false;
    Store(blankPrefix_, {}, lastAt_);
  }

  void Emit(const Prefix& prefix, const SText& text, Location at) {
    FlushBlank();
    Store(prefix, text, at);
  }

  // A byte that a text line reads as something else (a formatting byte, a
  // tab, a form feed, a line end, the page-break character).
  bool Special(uint8_t b) const {
    return pub::IsControlByte(b) || b == pub::kTab || b == pub::kFormFeed || b == pub::kLineEnd ||
           b == out_.pageBreakChar;
  }

  // One text line: the prefix, then the characters with a formatting byte
  // wherever the style changes. A line that holds a glyph only a drawing can
  // show (a heart, a note) is stored as a drawing row, without its styles.
  void Store(const Prefix& prefix, const SText& text, Location at) {
    // Far past what fits, lines are only counted: the fault says so.
    if (out_.lines.size() >= kMaxKeptLines) {
      if (linesNotKept_++ == 0) notKeptAt_ = at;
      return;
    }
    if (std::any_of(text.begin(), text.end(), [&](const SChar& c) { return Special(c.byte); })) {
      SourceLine row;
      row.kind = LineKind::kPlainDrawing;
      row.cells.assign(out_.leftMargin, Cell{0x07, ' '});
      for (uint8_t b : prefix) row.cells.push_back(Cell{0x07, b});
      for (const SChar& c : text) row.cells.push_back(Cell{0x07, c.byte});
      while (!row.cells.empty() && row.cells.back().character == ' ') row.cells.pop_back();
      if (row.cells.size() > kMaxLineBytes) {
        diag_.Warning(at, "the line is too wide for the reader and is cut at " +
                              std::to_string(kMaxLineBytes) + " columns");
        row.cells.resize(kMaxLineBytes);
      }
      row.at = at;
      lastAt_ = at;
      out_.lines.push_back(std::move(row));
      return;
    }
    std::vector<uint8_t> bytes = prefix;
    uint8_t style = kPlain;
    std::size_t end = text.size();
    while (end > 0 && text[end - 1].byte == ' ') --end;
    // A line of code or a table too wide for the reader's 255 columns (its
    // formatting bytes, the margin and a leading byte counted) is cut.
    const std::size_t room = kMaxLineBytes - std::min<std::size_t>(kMaxLineBytes, out_.leftMargin);
    std::size_t shown = prefix.size(), stored = prefix.size() + 2;
    for (std::size_t i = 0; i < end; ++i) {
      uint8_t next = text[i].style;
      std::size_t extra = next == style ? 0 : (style != kPlain) + (next != kPlain);
      if (shown + 1 > room || stored + extra + 1 + (next != kPlain) > kMaxLineBytes) {
        diag_.Warning(at, "the line is too wide for the reader and is cut at " +
                              std::to_string(shown) + " columns");
        break;
      }
      if (next != style) {
        if (style != kPlain) bytes.push_back(OffByte(style));
        if (next != kPlain) bytes.push_back(OnByte(next));
        style = next;
      }
      bytes.push_back(text[i].byte);
      ++shown;
      stored += extra + 1;
    }
    if (style != kPlain) bytes.push_back(OffByte(style));
    if (end == 0) {
      while (!bytes.empty() && bytes.back() == ' ') bytes.pop_back();
    }
    // What the reader would take for a drawing, a screen-only line or a
    // program line is shown as written: a leading "bold off" byte, which
    // takes no column, keeps it text.
    auto begins = [&](std::string_view s) {
      return bytes.size() >= s.size() && std::equal(s.begin(), s.end(), bytes.begin());
    };
    if ((!bytes.empty() && pub::IsRunLineKind(bytes[0])) || begins("-C-") || begins("[X"))
      bytes.insert(bytes.begin(), pub::kBoldOff);
    SourceLine line;
    line.kind = LineKind::kText;
    line.text = std::move(bytes);
    line.columns.assign(line.text.size(), at.column);
    line.at = at;
    lastAt_ = at;
    out_.lines.push_back(std::move(line));
  }

  // --- Blocks -----------------------------------------------------------

  void Heading(cmark_node* n, const Prefix& first, const Prefix& rest) {
    int level = cmark_node_get_heading_level(n);
    SText text = Inlines(n);
    for (SChar& c : text)
      if (c.style == kPlain || c.style == kItalic) c.style = kBold;
    bool section = level <= layout_.sectionLevels && first.empty();
    if (section) section = StartSection(text, At(n));
    std::vector<SText> lines = Wrap(text, Width(rest));
    for (std::size_t i = 0; i < lines.size(); ++i) Emit(i == 0 ? first : rest, lines[i], At(n));
    if (section) {
      std::size_t longest = 0;
      for (const SText& l : lines) longest = std::max(longest, l.size());
      Emit(rest, Repeated(level == 1 ? kDoubleHorizontal : kHorizontal, longest), At(n));
    }
  }

  bool StartSection(const SText& text, Location at) {
    auto& sections = out_.sections;
    if (sections.size() == pub::kMaxMenuEntries) {
      diag_.Warning(at, "more than 56 sections: this heading starts none and is shown as a line");
      return false;
    }
    FlushLinks();
    FlushBlank();
    std::vector<uint8_t> caption;
    for (const SChar& c : text)
      if (!c.reference && c.style != kHardBreak) caption.push_back(c.byte);
    while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    if (caption.size() > pub::kCaptionCapacity) {
      diag_.Warning(at, "the caption is " + std::to_string(caption.size()) +
                            " characters long and is cut to 40 for the section menu");
      caption.resize(pub::kCaptionCapacity);
      while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    }
    SourceSection s;
    s.firstLine = static_cast<uint16_t>(std::min<std::size_t>(out_.lines.size() + 1, 65535));
    s.hasCaption = true;
    s.caption = std::move(caption);
    s.at = at;
    sections.push_back(std::move(s));
    return true;
  }

  // The addresses of the section's links, numbered as in its text.
  void FlushLinks() {
    if (links_.empty()) return;
    RequestBlank({});
    for (std::size_t i = 0; i < links_.size(); ++i) {
      std::string number = Reference(i + 1) + " ";
      SText url;
      Location at = links_[i].at;
      Convert(links_[i].url, kPlain, at.line, 0, url);
      int width = std::max(kMinTextWidth, layout_.width - static_cast<int>(number.size()));
      Prefix first(number.begin(), number.end()), rest(number.size(), ' ');
      for (std::size_t k = 0;
           k * static_cast<std::size_t>(width) < std::max<std::size_t>(url.size(), 1); ++k) {
        auto from = url.begin() + static_cast<std::ptrdiff_t>(k * static_cast<std::size_t>(width));
        auto to = url.begin() + static_cast<std::ptrdiff_t>(std::min(
                                    url.size(), (k + 1) * static_cast<std::size_t>(width)));
        Emit(k == 0 ? first : rest, SText(from, to), at);
      }
    }
    links_.clear();
    RequestBlank({});
  }

  void CodeBlock(cmark_node* n, const Prefix& first, const Prefix& rest) {
    std::string_view code = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
    int fenceLength = 0, fenceOffset = 0;
    char fenceCharacter = 0;
    bool fenced = cmark_node_get_fenced(n, &fenceLength, &fenceOffset, &fenceCharacter) != 0;
    int line = cmark_node_get_start_line(n) + (fenced ? 1 : 0);
    std::vector<std::string_view> rows = SplitLines(code);
    for (std::size_t k = 0; k < rows.size(); ++k, ++line) {
      // Tabs go to the next multiple of eight, as an editor shows them.
      std::string expanded;
      int column = 0;
      for (std::size_t at = 0; at < rows[k].size();) {
        Utf8Char u = DecodeUtf8(rows[k], at);
        if (rows[k][at] == '\t') {
          do expanded += ' ';
          while (++column % 8 != 0);
        } else {
          expanded.append(rows[k].substr(at, u.length));
          ++column;
        }
        at += u.length;
      }
      SText text;
      Convert(expanded, kCode, line, 0, text);
      Emit(k == 0 ? first : rest, text, {line, 1});
    }
  }

  void List(cmark_node* n, const Prefix& first, const Prefix& rest) {
    bool ordered = cmark_node_get_list_type(n) == CMARK_ORDERED_LIST;
    bool tight = cmark_node_get_list_tight(n) != 0;
    int number = cmark_node_get_list_start(n);
    const char* delimiter = cmark_node_get_list_delim(n) == CMARK_PAREN_DELIM ? ")" : ".";
    std::size_t items = 0;
    for (cmark_node* i = cmark_node_first_child(n); i; i = cmark_node_next(i)) ++items;
    std::size_t markerWidth =
        ordered ? std::to_string(number + static_cast<int>(items) - 1).size() + 2 : 2;
    ++listDepth_;
    bool firstItem = true;
    for (cmark_node* item = cmark_node_first_child(n); item; item = cmark_node_next(item)) {
      if (!firstItem && !tight) RequestBlank(rest);
      Prefix marker;
      if (ordered) {
        std::string m = std::to_string(number++) + delimiter;
        marker.assign(m.begin(), m.end());
      } else {
        marker.push_back(listDepth_ % 2 == 1 ? kBullet : '-');
      }
      marker.resize(markerWidth, ' ');
      Prefix f = firstItem ? first : rest, r = rest;
      f.insert(f.end(), marker.begin(), marker.end());
      r.insert(r.end(), markerWidth, ' ');
      if (cmark_node_first_child(item)) {
        Blocks(item, f, r, tight);
      } else {
        Emit(f, {}, At(item));
      }
      firstItem = false;
    }
    --listDepth_;
  }

  // A table in box-drawing characters: each column as wide as its widest
  // cell when the table fits, otherwise the widest columns narrowed and
  // their cells wrapped.
  void Table(cmark_node* n, const Prefix& first, const Prefix& rest) {
    std::size_t columns = cmark_gfm_extensions_get_table_columns(n);
    uint8_t* align = cmark_gfm_extensions_get_table_alignments(n);
    if (columns == 0) return;
    std::vector<std::vector<SText>> rows;
    std::vector<Location> places;
    std::size_t headerRows = 0;
    for (cmark_node* row = cmark_node_first_child(n); row; row = cmark_node_next(row)) {
      bool header = cmark_gfm_extensions_get_table_row_is_header(row) != 0;
      std::vector<SText> cells;
      for (cmark_node* cell = cmark_node_first_child(row); cell; cell = cmark_node_next(cell)) {
        SText text = Inlines(cell);
        if (header)
          for (SChar& c : text)
            if (c.style == kPlain || c.style == kItalic) c.style = kBold;
        cells.push_back(std::move(text));
      }
      cells.resize(columns);
      headerRows += header;
      rows.push_back(std::move(cells));
      places.push_back(At(row));
    }
    std::vector<std::size_t> natural(columns, 1), least(columns, 1);
    for (const auto& cells : rows) {
      for (std::size_t c = 0; c < columns; ++c) {
        natural[c] = std::max(natural[c], Wrap(cells[c], 100000)[0].size());
        std::size_t word = 0;
        for (const SChar& ch : cells[c]) {
          word = ch.byte == ' ' || ch.style == kHardBreak ? 0 : word + 1;
          least[c] = std::max(least[c], word);
        }
      }
    }
    const std::size_t frame = 3 * columns + 1;
    const std::size_t room = static_cast<std::size_t>(Width(rest)) > frame + columns
                                 ? static_cast<std::size_t>(Width(rest)) - frame
                                 : columns;
    std::vector<std::size_t> width = natural;
    std::size_t total = 0;
    for (std::size_t w : natural) total += w;
    // Too wide: the widest columns give way first, down to their longest
    // word, so that narrow columns keep their cells on one line.
    for (std::size_t c = 0; c < columns; ++c) least[c] = std::min(least[c], natural[c]);
    while (total > room) {
      std::size_t widest = columns;
      for (std::size_t c = 0; c < columns; ++c) {
        if (width[c] > least[c] && (widest == columns || width[c] > width[widest])) widest = c;
      }
      if (widest == columns) break;
      --width[widest];
      --total;
    }
    // Even the longest words do not fit: the room shared by need, words cut.
    if (total > room) {
      std::size_t all = total;
      for (std::size_t c = 0; c < columns; ++c)
        width[c] = std::max<std::size_t>(1, room * width[c] / all);
    }
    auto rule = [&](uint8_t left, uint8_t tee, uint8_t right) {
      SText line{{left, kPlain, false}};
      for (std::size_t c = 0; c < columns; ++c) {
        SText bar = Repeated(kHorizontal, width[c] + 2);
        line.insert(line.end(), bar.begin(), bar.end());
        line.push_back({c + 1 == columns ? right : tee, kPlain, false});
      }
      return line;
    };
    Emit(first, rule(kTopLeft, kTopTee, kTopRight), At(n));
    for (std::size_t r = 0; r < rows.size(); ++r) {
      if (r == headerRows && headerRows > 0)
        Emit(rest, rule(kLeftTee, kCross, kRightTee), places[r]);
      std::vector<std::vector<SText>> wrapped(columns);
      std::size_t height = 1;
      for (std::size_t c = 0; c < columns; ++c) {
        wrapped[c] = Wrap(rows[r][c], static_cast<int>(width[c]));
        height = std::max(height, wrapped[c].size());
      }
      for (std::size_t k = 0; k < height; ++k) {
        SText line{{kVertical, kPlain, false}};
        for (std::size_t c = 0; c < columns; ++c) {
          SText cell = k < wrapped[c].size() ? wrapped[c][k] : SText{};
          std::size_t pad = width[c] > cell.size() ? width[c] - cell.size() : 0;
          std::size_t before = align && align[c] == 'r'   ? pad
                               : align && align[c] == 'c' ? pad / 2
                                                          : 0;
          line.push_back({' ', kPlain, false});
          SText lead = Repeated(' ', before), trail = Repeated(' ', pad - before);
          line.insert(line.end(), lead.begin(), lead.end());
          line.insert(line.end(), cell.begin(), cell.end());
          line.insert(line.end(), trail.begin(), trail.end());
          line.push_back({' ', kPlain, false});
          line.push_back({kVertical, kPlain, false});
        }
        Emit(rest, line, places[r]);
      }
    }
    Emit(rest, rule(kBottomLeft, kBottomTee, kBottomRight), At(n));
  }

  struct LinkTarget {
    std::string url;
    Location at;
  };

  const std::vector<std::string_view>& lines_;
  Diagnostics& diag_;
  PublicationSource& out_;
  LayoutSettings layout_;
  std::vector<LinkTarget> links_;
  bool blankPending_ = false;
  Prefix blankPrefix_;
  Location lastAt_{1, 1};
  int listDepth_ = 0;
  int depth_ = 0;
  bool tooDeepWarned_ = false;
  std::size_t faults_ = 0;
  std::size_t linesNotKept_ = 0;
  Location notKeptAt_;
};

}  // namespace

PublicationSource ImportMarkdown(std::string_view content,
                                 const std::filesystem::path& baseDirectory,
                                 Diagnostics& diagnostics) {
  std::string text(content);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string_view> lines = SplitLines(text);

  // Malformed UTF-8 first: the library would pass the bytes on unread.
  if (!CheckUtf8(content, diagnostics)) return {};

  LayoutSettings layout;
  std::string directives;
  std::size_t frontLines = FrontMatter(lines, directives, layout, diagnostics);
  PublicationSource result =
      ParseSource(directives, baseDirectory, diagnostics, {.asciiTypography = true});
  result.lines.clear();  // the blank lines that stood for the front matter
  if (!layout.marginGiven) result.leftMargin = kDefaultMargin;

  // The body keeps its line numbers: the front matter becomes blank lines.
  std::string body;
  for (std::size_t i = 0; i < frontLines; ++i) body += '\n';
  std::size_t bodyStart = 0;
  for (std::size_t i = 0; i < frontLines && bodyStart < text.size(); ++i) {
    std::size_t end = text.find('\n', bodyStart);
    bodyStart = end == std::string::npos ? text.size() : end + 1;
  }
  body.append(text, bodyStart, std::string::npos);

  cmark_gfm_core_extensions_ensure_registered();
  std::unique_ptr<cmark_parser, CmarkDeleter> parser(cmark_parser_new(CMARK_OPT_DEFAULT));
  for (const char* name : {"table", "strikethrough"}) {
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), e);
  }
  std::string capped;
  if (!CapForLibrary(body, capped, diagnostics)) return result;
  cmark_parser_feed(parser.get(), capped.data(), capped.size());
  std::unique_ptr<cmark_node, CmarkDeleter> doc(cmark_parser_finish(parser.get()));

  Renderer(lines, diagnostics, result, layout).Document(doc.get());
  result.end = {static_cast<int>(lines.size()) + 1, 1};
  return result;
}

}  // namespace quire::bind
