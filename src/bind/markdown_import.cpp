#include "bind/markdown_import.h"

#include <cmark-gfm-core-extensions.h>
#include <cmark-gfm.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bind/cp437.h"
#include "bind/html_text.h"
#include "bind/markdown_limits.h"
#include "bind/markdown_outline.h"
#include "bind/output_file.h"
#include "bind/source_parser.h"
#include "bind/transliteration.h"
#include "bind/typography.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"

namespace quire::bind {

namespace pub = quire::publication;

namespace {

constexpr int kDefaultWidth = 76;
constexpr uint8_t kDefaultMargin = 2;
constexpr int kMinTextWidth = 10;
constexpr std::size_t kMaxLineBytes = 255;  // the reader's decoded line
// Deeper nesting than kMaxNesting (markdown_limits.h) is laid out at that
// depth (and inlines nested deeper as plain text), so that no source can
// exhaust the stack or copy its indentation at every level.
constexpr std::size_t kMaxPlacedFaults = 100;
constexpr std::size_t kMaxKeptLines = 2 * pub::kMaxLines * pub::kMaxVolumes;

// Box-drawing and rule characters of code page 437.
constexpr uint8_t kHorizontal = 0xC4, kVertical = 0xB3, kDoubleHorizontal = 0xCD;
constexpr uint8_t kTopLeft = 0xDA, kTopTee = 0xC2, kTopRight = 0xBF;
constexpr uint8_t kLeftTee = 0xC3, kCross = 0xC5, kRightTee = 0xB4;
constexpr uint8_t kBottomLeft = 0xC0, kBottomTee = 0xC1, kBottomRight = 0xD9;
constexpr uint8_t kBullet = 0xF9;  // a small centred dot
constexpr uint8_t kCheck = 0xFB;   // the square root sign, a check mark

// A character has exactly one of these: emphasis inside other emphasis takes the inner style, so
// bold within italics is only bold.
enum Style : uint8_t { kPlain, kItalic, kBold, kCode };
constexpr uint8_t kHardBreak = 0xFF;  // in `style`: a line break, not a character

// Anything other than italic and bold counts as code and is underlined. Store therefore tests for
// kPlain before it asks for a byte.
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

// Takes the bytes as code page 437 without conversion, which is right only for ASCII text such as
// "[12]"; source text goes through Convert.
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

// What an HTML tag does to the text around it; a tag not named here is
// dropped and its text kept.
enum class HtmlEffect : uint8_t {
  kNone,
  kBreak,      // a line break
  kBlock,      // a paragraph of its own
  kBoldBlock,  // a paragraph of its own, in bold (a heading, a <summary>)
  kItem,       // a list item: a line with a bullet
  kCell,       // a table cell: a blank before it
  kRule,       // a rule
  kPre,        // preformatted: lines and blanks kept
  kBold,
  kItalic,
  kCode,
  kLink,
  kImage,
};

struct HtmlTagEffect {
  std::string_view tag;
  HtmlEffect effect;
};

constexpr HtmlTagEffect kHtmlTags[] = {
    {"br", HtmlEffect::kBreak},      {"tr", HtmlEffect::kBreak},
    {"dt", HtmlEffect::kBreak},      {"dd", HtmlEffect::kBreak},
    {"p", HtmlEffect::kBlock},       {"div", HtmlEffect::kBlock},
    {"center", HtmlEffect::kBlock},  {"table", HtmlEffect::kBlock},
    {"ul", HtmlEffect::kBlock},      {"ol", HtmlEffect::kBlock},
    {"dl", HtmlEffect::kBlock},      {"blockquote", HtmlEffect::kBlock},
    {"details", HtmlEffect::kBlock}, {"section", HtmlEffect::kBlock},
    {"article", HtmlEffect::kBlock}, {"header", HtmlEffect::kBlock},
    {"footer", HtmlEffect::kBlock},  {"nav", HtmlEffect::kBlock},
    {"aside", HtmlEffect::kBlock},   {"main", HtmlEffect::kBlock},
    {"figure", HtmlEffect::kBlock},  {"figcaption", HtmlEffect::kBlock},
    {"address", HtmlEffect::kBlock}, {"h1", HtmlEffect::kBoldBlock},
    {"h2", HtmlEffect::kBoldBlock},  {"h3", HtmlEffect::kBoldBlock},
    {"h4", HtmlEffect::kBoldBlock},  {"h5", HtmlEffect::kBoldBlock},
    {"h6", HtmlEffect::kBoldBlock},  {"summary", HtmlEffect::kBoldBlock},
    {"li", HtmlEffect::kItem},       {"td", HtmlEffect::kCell},
    {"th", HtmlEffect::kCell},       {"hr", HtmlEffect::kRule},
    {"pre", HtmlEffect::kPre},       {"b", HtmlEffect::kBold},
    {"strong", HtmlEffect::kBold},   {"i", HtmlEffect::kItalic},
    {"em", HtmlEffect::kItalic},     {"cite", HtmlEffect::kItalic},
    {"var", HtmlEffect::kItalic},    {"dfn", HtmlEffect::kItalic},
    {"code", HtmlEffect::kCode},     {"kbd", HtmlEffect::kCode},
    {"samp", HtmlEffect::kCode},     {"tt", HtmlEffect::kCode},
    {"a", HtmlEffect::kLink},        {"img", HtmlEffect::kImage},
};

bool BreaksLine(HtmlEffect e) {
  return e == HtmlEffect::kBreak || e == HtmlEffect::kBlock || e == HtmlEffect::kBoldBlock ||
         e == HtmlEffect::kItem || e == HtmlEffect::kRule || e == HtmlEffect::kPre;
}

HtmlEffect HtmlEffectOf(std::string_view tag) {
  for (const HtmlTagEffect& t : kHtmlTags)
    if (t.tag == tag) return t.effect;
  return HtmlEffect::kNone;
}

// The styles and the link that HTML tags have opened and not yet closed.
struct HtmlFlow {
  int bold = 0, italic = 0, code = 0, pre = 0;
  struct OpenLink {
    std::string url;
    std::size_t start;  // where its text begins
    Location at;
  };
  std::optional<OpenLink> link;

  // The style of text here, inside text of style `outer`: the innermost wins.
  uint8_t Style(uint8_t outer) const {
    if (outer == kCode || code > 0 || pre > 0) return kCode;
    if (bold > 0) return kBold;
    if (italic > 0) return kItalic;
    return outer;
  }
};

// The length of an emoji shortcode (":tada:", ":white_check_mark:") at
// `at`, 0 when there is none: lower-case letters, digits, "_", "+" and "-"
// between colons, at least one letter (or the thumbs, "+1" and "-1"), and
// no word or colon either side.
std::size_t ShortcodeLength(std::string_view text, std::size_t at) {
  auto word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == ':'; };
  if (text[at] != ':' || (at > 0 && word(text[at - 1]))) return 0;
  bool letter = false;
  std::size_t end = at + 1;
  for (; end < text.size() && end - at <= 50; ++end) {
    char c = text[end];
    if (c >= 'a' && c <= 'z') {
      letter = true;
    } else if (!((c >= '0' && c <= '9') || c == '_' || c == '+' || c == '-')) {
      break;
    }
  }
  std::string_view name = text.substr(at + 1, end - at - 1);
  if (!(letter || name == "+1" || name == "-1") || end >= text.size() || text[end] != ':') return 0;
  if (end + 1 < text.size() && word(text[end + 1])) return 0;
  return end + 1 - at;
}

// What a front matter key sets: a setting of the source format (read by its
// own parser), a number of the layout, or a line of the info screen.
enum class FrontKey : uint8_t { kDirective, kWidth, kSectionLevels, kAuthor, kDate, kDescription };

struct FrontMatterKey {
  std::string_view name;
  FrontKey kind;
};

constexpr FrontMatterKey kFrontMatterKeys[] = {
    {"title", FrontKey::kDirective},
    {"margin", FrontKey::kDirective},
    {"scheme", FrontKey::kDirective},
    {"colours", FrontKey::kDirective},
    {"colors", FrontKey::kDirective},
    {"menu-colours", FrontKey::kDirective},
    {"menu-colors", FrontKey::kDirective},
    {"menu-style", FrontKey::kDirective},
    {"header", FrontKey::kDirective},
    {"info", FrontKey::kDirective},
    {"output", FrontKey::kDirective},
    {"compression", FrontKey::kDirective},
    {"characters", FrontKey::kDirective},  // strict or transliterate (transliteration.h)
    {"width", FrontKey::kWidth},
    {"section-levels", FrontKey::kSectionLevels},
    {"author", FrontKey::kAuthor},
    {"date", FrontKey::kDate},
    {"description", FrontKey::kDescription},
};

const FrontMatterKey* FindFrontMatterKey(std::string_view name) {
  for (const FrontMatterKey& k : kFrontMatterKeys)
    if (k.name == name) return &k;
  return nullptr;
}

// A front matter value as written (UTF-8), with its place.
struct FrontValue {
  std::string text;
  Location at;
};

struct LayoutSettings {
  int width = kDefaultWidth;
  std::optional<int> sectionLevels;  // unset: the document's headings decide
  bool marginGiven = false;
  FrontValue author, date, description;
};

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The results are views into `content`, which must outlive them. A final line end starts no
// further line: "a\n" gives one line and "a\n\n" gives two, the second empty.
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
  // Columns count from 1. For a line that starts with a two-byte letter, byte 2 is column 2; a
  // malformed byte counts as one column.
  int column = 1;
  for (std::size_t i = 0; i < std::min(at, line.size());) {
    Utf8Char u = DecodeUtf8(line, i);
    i += u.length;
    column += !(u.valid && IsCombining(u.value));
  }
  return column;
}

// A value between matching quotes, which are YAML's, not part of it.
std::string Unquoted(std::string value) {
  if (value.size() >= 2 && (value[0] == '"' || value[0] == '\'') && value.back() == value[0])
    return value.substr(1, value.size() - 2);
  return value;
}

// The number of `width` (20 to 255) or `section-levels` (1 to 6).
std::optional<int> LayoutNumber(const std::string& v, const std::string& key, bool width,
                                Location at, Diagnostics& diag) {
  bool digits = !v.empty() && v.size() < 4 &&
                std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
  int n = digits ? std::stoi(v) : -1;
  int low = width ? 20 : 1, high = width ? 255 : 6;
  if (n >= low && n <= high) return n;
  diag.Error(at, "bad number '" + v + "' for " + key + " (" + std::to_string(low) + " to " +
                     std::to_string(high) + ")");
  return std::nullopt;
}

// A line that continues the value of the key above it, in YAML's forms: an
// indented line or a list item.
bool ContinuesValue(std::string_view line) {
  return !line.empty() &&
         (line[0] == ' ' || line[0] == '\t' || line == "-" || line.substr(0, 2) == "- ");
}

// An info screen value, which other tools may write over several lines (a
// folded text, a list of authors): one line of text.
std::string JoinedValue(std::string first, const std::vector<std::string_view>& more) {
  auto trim = [](std::string_view s) {
    std::size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? std::string_view() : s.substr(a, b - a + 1);
  };
  std::string value(trim(first));
  if (value == ">" || value == "|" || value == ">-" || value == "|-" || value == ">+" ||
      value == "|+")
    value.clear();
  if (value.size() >= 2 && value.front() == '[' && value.back() == ']')
    value = std::string(trim(value.substr(1, value.size() - 2)));
  for (std::string_view line : more) {
    std::string_view part = trim(line);
    bool item = part == "-" || part.substr(0, 2) == "- ";
    if (item) part = trim(part.substr(1));
    if (part.empty()) continue;
    if (!value.empty()) value += item ? ", " : " ";
    value += part;
  }
  return value;
}

// Reads the front matter into a source of directives, line for line and
// column for column ("title: X" becomes "@title X"), so that the settings
// are read by the source format's own parser and its faults stand at their
// places in the Markdown file. A key meant for another tool is ignored, with
// a warning. Returns the number of lines it took.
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
      return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == '.';
    });
    if (!keyForm) {
      diag.Error({number, 1}, "a front matter line is KEY: VALUE");
      directives += "\n";
      continue;
    }
    // The lines that continue this key's value, blank lines within it too.
    std::vector<std::string_view> more;
    for (std::size_t next = i + 1; next < close; next = i + 1) {
      while (next < close && TrimRight(lines[next]).empty()) ++next;
      if (next == close || !ContinuesValue(lines[next])) break;
      while (i < next) more.push_back(lines[++i]);
    }
    const FrontMatterKey* known = FindFrontMatterKey(key);
    if (!known) {
      diag.Warning({number, 1}, "unknown front matter key '" + key + "' is ignored");
      directives.append(more.size() + 1, '\n');
      continue;
    }
    std::string value(line.substr(colon + 1));
    if (known->kind == FrontKey::kAuthor || known->kind == FrontKey::kDate ||
        known->kind == FrontKey::kDescription) {
      FrontValue& v = known->kind == FrontKey::kAuthor ? layout.author
                      : known->kind == FrontKey::kDate ? layout.date
                                                       : layout.description;
      std::size_t first = value.find_first_not_of(' ');
      v.at = {number, static_cast<int>(colon) + 2 +
                          static_cast<int>(first == std::string::npos ? 0 : first)};
      v.text = Unquoted(JoinedValue(value, more));
      directives.append(more.size() + 1, '\n');
      continue;
    }
    if (!more.empty()) {
      diag.Error({number + 1, 1}, "the value of '" + key + "' must follow it on its line");
      directives.append(more.size() + 1, '\n');
      continue;
    }
    // Quotes around a value are YAML's, not part of it; blanks keep the columns.
    std::size_t first = value.find_first_not_of(' ');
    std::size_t last = value.find_last_not_of(" \t");
    if (first != std::string::npos && last > first &&
        (value[first] == '"' || value[first] == '\'') && value[last] == value[first]) {
      value[first] = ' ';
      value[last] = ' ';
    }
    if (known->kind == FrontKey::kWidth || known->kind == FrontKey::kSectionLevels) {
      int column =
          static_cast<int>(colon) + 2 + static_cast<int>(first == std::string::npos ? 0 : first);
      std::string v = value.substr(0, last == std::string::npos ? 0 : last + 1);
      v.erase(0, v.find_first_not_of(' '));
      bool width = known->kind == FrontKey::kWidth;
      if (auto n = LayoutNumber(v, key, width, {number, column}, diag)) {
        if (width) {
          layout.width = *n;
        } else {
          layout.sectionLevels = *n;
        }
      }
      directives += "\n";
      continue;
    }
    if (key == "margin") layout.marginGiven = true;
    directives += "@" + key + value + "\n";
  }
  return close + 1;
}

// Lets unique_ptr release nodes and parsers with the C library's own functions; freeing the
// document node frees the tree below it.
struct CmarkDeleter {
  void operator()(cmark_node* n) const { cmark_node_free(n); }
  void operator()(cmark_parser* p) const { cmark_parser_free(p); }
};

// The table extension gets its node type at run time, so Block can't use it as a case label and
// compares this name.
std::string TypeOf(cmark_node* n) {
  const char* s = cmark_node_get_type_string(n);
  return s ? s : "";
}

// The text of a heading as written, for its anchor.
std::string PlainText(cmark_node* parent) {
  std::string text;
  for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
    cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_TEXT || type == CMARK_NODE_CODE) {
      const char* literal = cmark_node_get_literal(n);
      text += literal ? literal : "";
    } else if (type == CMARK_NODE_SOFTBREAK || type == CMARK_NODE_LINEBREAK) {
      text += ' ';
    } else if (type != CMARK_NODE_HTML_INLINE) {
      text += PlainText(n);
    }
  }
  return text;
}

// What the layout needs to know of the whole document before it begins.
struct Plan {
  int sectionLevels = 0;               // headings of this level and above start sections
  cmark_node* titleHeading = nullptr;  // the heading that names the book, if one does
  cmark_node* titleHtml = nullptr;     // or the HTML block whose <h1> does
  std::vector<uint8_t> introCaption;   // of the text before the first section
  std::vector<cmark_node*> notes;      // the footnotes' definitions, by number
  // The caption of the section each heading's anchor leads to.
  std::map<std::string, std::vector<uint8_t>> anchorCaptions;
};

class Renderer {
 public:
  Renderer(const std::vector<std::string_view>& lines, Diagnostics& diag, PublicationSource& out,
           const LayoutSettings& layout, const Plan& plan)
      : lines_(lines), diag_(diag), out_(out), layout_(layout), plan_(plan) {}

  void Document(cmark_node* doc) {
    Blocks(doc, {}, {}, false);
    FlushLinks();
    if (linesNotKept_ > 0)
      diag_.Error(notKeptAt_, "the publication has more than " + Thousands(kMaxKeptLines) +
                                  " lines, twice what the " + std::to_string(pub::kMaxVolumes) +
                                  " volumes of a book hold; the rest is not laid out");
    if (faults_ > kMaxPlacedFaults)
      diag_.Error(lastAt_, std::to_string(faults_ - kMaxPlacedFaults) +
                               " more characters like those above cannot be shown");
  }

  // After Document: the caption of the section each heading's anchor lies in.
  std::map<std::string, std::vector<uint8_t>> AnchorCaptions() const {
    std::map<std::string, std::vector<uint8_t>> captions;
    for (const auto& [anchor, section] : anchorSections_) {
      // A heading before the first section lies in the introduction, if there is one.
      std::size_t k = section < 0 ? 0 : static_cast<std::size_t>(section);
      if ((section >= 0 || introduction_) && k < out_.sections.size())
        captions[anchor] = out_.sections[k].caption;
    }
    return captions;
  }

  // The text of the heading that names the book, as a caption (uncut), and its place.
  const std::optional<std::pair<std::vector<uint8_t>, Location>>& TitleHeadingText() const {
    return titleText_;
  }

  // UTF-8 text of the front matter as code page 437, faults at its place.
  std::vector<uint8_t> FieldText(const FrontValue& value) {
    SText text;
    Convert(value.text, kPlain, value.at.line, 0, text);
    std::vector<uint8_t> bytes;
    for (const SChar& c : text) bytes.push_back(c.byte);
    return bytes;
  }

  // Words filled into lines of at most `width` columns.
  static std::vector<std::vector<uint8_t>> Filled(const std::vector<uint8_t>& text, int width) {
    SText s;
    for (uint8_t b : text) s.push_back({b, kPlain, false});
    std::vector<std::vector<uint8_t>> lines;
    for (const SText& line : Wrap(s, width)) {
      lines.emplace_back();
      for (const SChar& c : line) lines.back().push_back(c.byte);
    }
    return lines;
  }

 private:
  using Prefix = std::vector<uint8_t>;

  // An entry of the list at the end of a section.
  struct Listed {
    std::string url;             // a link's address
    cmark_node* note = nullptr;  // or a footnote's definition
    Location at;
  };

  // The blocks inside a container, a blank line between them unless tight.
  void Blocks(cmark_node* parent, const Prefix& first, const Prefix& rest, bool tight) {
    // `first` goes to the first block only, as it may hold a list marker; later blocks get `rest`,
    // whose blanks stand below that marker. The requested blank line gets `rest` as well, so the
    // bar of a quote runs on between its paragraphs.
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
        return HtmlBlock(n, first, rest);
      case CMARK_NODE_FOOTNOTE_DEFINITION:
        return;  // listed at the end of each section that refers to it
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

  // A prefix byte is one column, so its size is its width.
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
      // A footnote's text is listed at the end of its section, not here.
      if (cmark_node_get_type(block) == CMARK_NODE_FOOTNOTE_DEFINITION) {
        cmark_iter_reset(walk.get(), block, CMARK_EVENT_EXIT);
        continue;
      }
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
      // `nth` counts from 0 and goes down only at a match, because && stops before it otherwise.
      // If the character isn't found, for example because the source spells it as an entity, the
      // place of `from` is given.
      if (u.valid && u.value == c && nth-- == 0) return {line, CharColumn(s, at)};
      at += u.length;
    }
    return {line, CharColumn(s, from)};
  }

  // Appends the code page 437 form of UTF-8 text; `line`/`from` say where in
  // the source it was written, for the faults.
  void Convert(std::string_view utf8, uint8_t style, int line, std::size_t from, SText& out) {
    if (out_.characters == CharacterMode::kTransliterate) {
      auto place = [&](char32_t c, int nth) { return Find(line, from, c, nth); };
      for (uint8_t b : DocumentText(utf8, style == kCode, diag_, place))
        out.push_back({b, style, false});
      return;
    }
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

  void InlinesInto(cmark_node* parent, uint8_t outer, SText& out) {
    if (depth_ >= 2 * kMaxNesting) return PlainInlines(parent, outer, out);
    Nested level(depth_);
    HtmlFlow html;  // what inline tags among these nodes have opened
    for (cmark_node* n = cmark_node_first_child(parent); n; n = cmark_node_next(n)) {
      const char* literal = cmark_node_get_literal(n);
      std::string_view text = literal ? literal : "";
      int line = cmark_node_get_start_line(n);
      std::size_t from = static_cast<std::size_t>(std::max(cmark_node_get_start_column(n) - 1, 0));
      uint8_t style = html.Style(outer);
      switch (cmark_node_get_type(n)) {
        case CMARK_NODE_TEXT:
          TextWithShortcodes(text, style, line, from, out);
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
          Image(n, style, out);
          break;
        case CMARK_NODE_FOOTNOTE_REFERENCE:
          Footnote(text, At(n), out);
          break;
        case CMARK_NODE_HTML_INLINE:
          for (const HtmlToken& t : ReadHtml(text)) {
            HtmlEffect e = ApplyHtml(t, line, from, outer, html, out);
            // Inside a paragraph a block of HTML is only a line of its own.
            if (BreaksLine(e) && t.kind == HtmlToken::kOpenTag)
              out.push_back({' ', kHardBreak, false});
          }
          break;
        default:
          if (TypeOf(n) == "strikethrough") {
            // The book has no struck style: the marks stay, as written.
            SText mark = Plain("~~");
            for (SChar& c : mark) c.style = style;
            out.insert(out.end(), mark.begin(), mark.end());
            InlinesInto(n, style, out);
            out.insert(out.end(), mark.begin(), mark.end());
            break;
          }
          InlinesInto(n, style, out);
          break;
      }
    }
    CloseHtmlLink(html, out);
  }

  // A link's text, then the number of its address in the list at the end of
  // the section.
  void Link(cmark_node* n, uint8_t style, SText& out) {
    std::size_t start = out.size();
    InlinesInto(n, style, out);
    std::string url = cmark_node_get_url(n) ? cmark_node_get_url(n) : "";
    Refer(url, start, At(n), out);
  }

  // The number of an address after the text from `start`; a link whose text
  // is its address needs no number.
  void Refer(const std::string& url, std::size_t start, Location at, SText& out) {
    if (url.empty()) return;
    std::string shown;
    for (std::size_t i = start; i < out.size(); ++i) shown += static_cast<char>(out[i].byte);
    if (shown == url || "mailto:" + shown == url) return;
    auto it = std::find_if(listed_.begin(), listed_.end(),
                           [&](const Listed& l) { return !l.note && l.url == url; });
    if (it == listed_.end()) it = listed_.insert(listed_.end(), {url, nullptr, at});
    AppendReference(static_cast<std::size_t>(it - listed_.begin()), out);
  }

  // A footnote's number in the list, where the note is referred to; the
  // library numbers the definitions in the order of their first references.
  void Footnote(std::string_view number, Location at, SText& out) {
    std::size_t n = 0;
    for (char c : number) n = c >= '0' && c <= '9' && n < 100000 ? n * 10 + (c - '0') : n;
    if (n == 0 || n > plan_.notes.size()) return;
    cmark_node* note = plan_.notes[n - 1];
    auto it = std::find_if(listed_.begin(), listed_.end(),
                           [&](const Listed& l) { return l.note == note; });
    if (it == listed_.end()) it = listed_.insert(listed_.end(), {"", note, at});
    AppendReference(static_cast<std::size_t>(it - listed_.begin()), out);
  }

  void AppendReference(std::size_t index, SText& out) {
    SText ref = Plain(Reference(index + 1));
    for (SChar& c : ref) c.reference = true;
    out.insert(out.end(), ref.begin(), ref.end());
  }

  // An image is its alt text, said to be one.
  void Image(cmark_node* n, uint8_t style, SText& out) {
    SText alt;
    InlinesInto(n, style, alt);
    AppendImage(alt, style, out);
  }

  static void AppendImage(const SText& alt, uint8_t style, SText& out) {
    bool any = std::any_of(alt.begin(), alt.end(), [](const SChar& c) { return c.byte != ' '; });
    SText open = Plain(any ? "[image: " : "[image]"), close = Plain("]");
    for (SChar& c : open) c.style = style;
    for (SChar& c : close) c.style = style;
    out.insert(out.end(), open.begin(), open.end());
    if (!any) return;
    out.insert(out.end(), alt.begin(), alt.end());
    out.insert(out.end(), close.begin(), close.end());
  }

  // Text in which ":name:" emoji shortcodes read as their names, "[name]".
  void TextWithShortcodes(std::string_view text, uint8_t style, int line, std::size_t from,
                          SText& out) {
    std::size_t done = 0;
    for (std::size_t at = 0; at < text.size(); ++at) {
      std::size_t length = ShortcodeLength(text, at);
      if (length == 0) continue;
      Convert(text.substr(done, at - done), style, line, from + done, out);
      std::string name(text.substr(at + 1, length - 2));
      std::replace(name.begin(), name.end(), '_', ' ');
      for (SChar c : Plain("[" + name + "]")) {
        c.style = style;
        out.push_back(c);
      }
      at += length - 1;
      done = at + 1;
    }
    Convert(text.substr(done), style, line, from + done, out);
  }

  // --- HTML -------------------------------------------------------------

  // A block of HTML: its text in paragraphs, as the tags divide it.
  void HtmlBlock(cmark_node* n, const Prefix& first, const Prefix& rest) {
    const char* literal = cmark_node_get_literal(n);
    int line = cmark_node_get_start_line(n);
    std::size_t from = static_cast<std::size_t>(std::max(cmark_node_get_start_column(n) - 1, 0));
    struct Piece {
      SText text;
      HtmlEffect kind = HtmlEffect::kBlock;  // kPre kept line for line, kRule a rule
      Location at;
    };
    std::vector<Piece> pieces(1);
    auto next = [&](HtmlEffect kind) {
      if (!pieces.back().text.empty() || pieces.back().kind == HtmlEffect::kRule)
        pieces.emplace_back();
      pieces.back().kind = kind;
    };
    HtmlFlow html;
    std::optional<std::size_t> titlePiece;  // the <h1> that names the book
    for (const HtmlToken& t : ReadHtml(literal ? literal : "")) {
      SText& text = pieces.back().text;
      if (text.empty()) pieces.back().at = {line + t.line, 1};
      HtmlEffect e = ApplyHtml(t, line, from, kPlain, html, text);
      bool open = t.kind == HtmlToken::kOpenTag;
      bool title = n == plan_.titleHtml && t.name == "h1" && !titleText_;
      if (title && !open && titlePiece == pieces.size() - 1)
        titleText_ = {{Caption(pieces.back().text), pieces.back().at}};
      switch (e) {
        case HtmlEffect::kBreak:
          if (open) text.push_back({' ', kHardBreak, false});
          break;
        case HtmlEffect::kItem:
          if (!open) break;
          if (!text.empty()) text.push_back({' ', kHardBreak, false});
          text.push_back({kBullet, kPlain, false});
          text.push_back({' ', kPlain, false});
          break;
        case HtmlEffect::kCell:
          if (open) text.push_back({' ', kPlain, false});
          break;
        case HtmlEffect::kBlock:
        case HtmlEffect::kBoldBlock:
          next(HtmlEffect::kBlock);
          break;
        case HtmlEffect::kPre:
          next(open ? HtmlEffect::kPre : HtmlEffect::kBlock);
          break;
        case HtmlEffect::kRule:
          next(HtmlEffect::kRule);
          next(HtmlEffect::kBlock);
          break;
        default:
          break;
      }
      if (title && open) titlePiece = pieces.size() - 1;
    }
    CloseHtmlLink(html, pieces.back().text);
    bool firstPiece = true;
    for (Piece& p : pieces) {
      auto shown = [](const SChar& c) { return c.byte != ' ' && c.style != kHardBreak; };
      bool rule = p.kind == HtmlEffect::kRule;
      if (!rule && std::none_of(p.text.begin(), p.text.end(), shown)) continue;
      if (!firstPiece) RequestBlank(rest);
      const Prefix& prefix = firstPiece ? first : rest;
      firstPiece = false;
      if (rule) {
        Emit(prefix, Repeated(kHorizontal, Width(prefix)), p.at);
      } else if (p.kind == HtmlEffect::kPre) {
        // Preformatted text keeps its lines and blanks; the line break
        // after <pre> is not one of them.
        std::vector<SText> rows(1);
        for (const SChar& c : p.text) {
          if (c.style == kHardBreak) {
            rows.emplace_back();
          } else {
            rows.back().push_back(c);
          }
        }
        if (rows.front().empty()) rows.erase(rows.begin());
        while (!rows.empty() && rows.back().empty()) rows.pop_back();
        for (std::size_t k = 0; k < rows.size(); ++k)
          Emit(k == 0 ? prefix : rest, rows[k], {p.at.line + static_cast<int>(k), 1});
      } else {
        while (!p.text.empty() && !shown(p.text.front())) p.text.erase(p.text.begin());
        Wrapped(p.text, prefix, rest, p.at);
      }
    }
  }

  // What one HTML token does to the text: its characters appended, a style
  // or a link opened or closed, an image's alt text. What else it means (a
  // line break, a new paragraph) is returned for the caller.
  HtmlEffect ApplyHtml(const HtmlToken& t, int line, std::size_t from, uint8_t outer,
                       HtmlFlow& html, SText& out) {
    int at = line + t.line;
    std::size_t byte = t.byte + (t.line == 0 ? from : 0);
    if (t.kind == HtmlToken::kText) {
      std::string_view text = t.text;
      bool lineEnd = !text.empty() && text.back() == '\n';
      if (html.pre > 0 && lineEnd) text.remove_suffix(1);
      Convert(text, html.Style(outer), at, byte, out);
      if (html.pre > 0 && lineEnd) out.push_back({' ', kHardBreak, false});
      return HtmlEffect::kNone;
    }
    HtmlEffect e = HtmlEffectOf(t.name);
    int step = t.kind == HtmlToken::kOpenTag ? 1 : -1;
    auto count = [&](int& n) { n = std::max(0, n + step); };
    switch (e) {
      case HtmlEffect::kBold:
      case HtmlEffect::kBoldBlock:
        count(html.bold);
        break;
      case HtmlEffect::kItalic:
        count(html.italic);
        break;
      case HtmlEffect::kCode:
        count(html.code);
        break;
      case HtmlEffect::kPre:
        count(html.pre);
        break;
      case HtmlEffect::kImage:
        if (step > 0) {
          SText alt;
          Convert(t.Attribute("alt"), html.Style(outer), at, byte, alt);
          AppendImage(alt, html.Style(outer), out);
        }
        break;
      case HtmlEffect::kLink:
        CloseHtmlLink(html, out);
        if (step > 0 && !t.Attribute("href").empty())
          html.link = HtmlFlow::OpenLink{t.Attribute("href"), out.size(), {at, 1}};
        break;
      default:
        break;
    }
    return e;
  }

  void CloseHtmlLink(HtmlFlow& html, SText& out) {
    if (!html.link) return;
    HtmlFlow::OpenLink link = *html.link;
    html.link.reset();
    Refer(link.url, std::min(link.start, out.size()), link.at, out);
  }

  // --- Lines ------------------------------------------------------------

  // Words of laid-out text filled into lines of at most `width` columns; a
  // blank between two words keeps their style only when both have it.
  static std::vector<SText> Wrap(const SText& text, int width) {
    // Starts with one empty line, so the result is never empty: callers may take [0], and an empty
    // text still makes one line.
    std::vector<SText> lines(1);
    auto limit = static_cast<std::size_t>(std::max(width, 1));
    std::size_t i = 0;
    bool breakPending = false;
    while (i < text.size()) {
      if (text[i].style == kHardBreak) {
        // Only noted here and carried out when another word comes, so a break at the end adds no
        // empty line and several in a row count as one.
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
      // With a limit of 10, "hello" and "world" need 5 + 1 + 5 = 11 columns, so the second word
      // starts a new line.
      if (!line.empty() && line.size() + 1 + word.size() > limit) lines.emplace_back();
      // Fetched again, because emplace_back may have moved the lines and left `line` dangling. For
      // the same reason the loop below asks for lines.back() each time.
      SText& target = lines.back();
      if (!target.empty()) {
        uint8_t style =
            target.back().style == word.front().style ? word.front().style : uint8_t{kPlain};
        target.push_back({' ', style, false});
      }
      // A word longer than the line is cut.
      for (std::size_t k = 0; k < word.size(); ++k) {
        // With a limit of 10, a word of 25 characters becomes pieces of 10, 10 and 5.
        if (lines.back().size() >= limit) lines.emplace_back();
        lines.back().push_back(word[k]);
      }
    }
    return lines;
  }

  void Wrapped(const SText& text, const Prefix& first, const Prefix& rest, Location at) {
    // Wrapped by `rest` alone, since quotes and lists extend both prefixes by the same number of
    // columns.
    std::vector<SText> lines = Wrap(text, Width(rest));
    for (std::size_t i = 0; i < lines.size(); ++i) Emit(i == 0 ? first : rest, lines[i], at);
  }

  // Only notes the wish. Several requests before the next line give one blank line with the last
  // prefix, nothing is put above the first line, and a request with no line after it leaves no
  // trace.
  void RequestBlank(const Prefix& prefix) {
    if (out_.lines.empty()) return;
    blankPending_ = true;
    blankPrefix_ = prefix;
  }

  void FlushBlank() {
    if (!blankPending_) return;
    blankPending_ = false;
    // A blank line has no source position of its own and takes that of the line stored before it.
    Store(blankPrefix_, {}, lastAt_);
  }

  // Blocks must add their lines here and not through Store, which would pass over a requested
  // blank line.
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
    // Only the document's own headings start sections: not those in lists,
    // quotes or footnotes. The section before is closed first, so that a
    // link in the heading is listed in its own section.
    bool topLevel = cmark_node_get_type(cmark_node_parent(n)) == CMARK_NODE_DOCUMENT;
    bool section = topLevel && level <= plan_.sectionLevels && CloseSection(At(n));
    SText text = Inlines(n);
    for (SChar& c : text)
      if (c.style == kPlain || c.style == kItalic) c.style = kBold;
    if (n == plan_.titleHeading) titleText_ = {{Caption(text), At(n)}};
    if (section) StartSection(text, At(n), level);
    anchorSections_.emplace(anchors_.Add(PlainText(n)), static_cast<int>(out_.sections.size()) - 1);
    std::vector<SText> lines = Wrap(text, Width(rest));
    for (std::size_t i = 0; i < lines.size(); ++i) Emit(i == 0 ? first : rest, lines[i], At(n));
    if (section) {
      std::size_t longest = 0;
      for (const SText& l : lines) longest = std::max(longest, l.size());
      Emit(rest, Repeated(level == 1 ? kDoubleHorizontal : kHorizontal, longest), At(n));
    }
  }

  // A heading's text as a caption: without link numbers and line breaks.
  static std::vector<uint8_t> Caption(const SText& text) {
    std::vector<uint8_t> caption;
    for (const SChar& c : text)
      if (!c.reference && c.style != kHardBreak) caption.push_back(c.byte);
    while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    return caption;
  }

  // Ends the section before a heading that starts one, if the menu has room
  // for another.
  bool CloseSection(Location at) {
    auto& sections = out_.sections;
    // Every volume of a book has its own 56 menu entries.
    if (sections.size() == pub::kMaxMenuEntries * pub::kMaxVolumes) {
      diag_.Warning(at,
                    "more than 3,584 sections: this heading starts none and is shown as a line");
      return false;
    }
    FlushLinks();
    FlushBlank();
    // The text before the first section (a README's introduction) is a
    // section of its own, or its sub-headings would read as the next one's.
    if (sections.empty() && !out_.lines.empty()) {
      AddSection(1, plan_.introCaption, out_.lines.front().at);
      introduction_ = true;
    }
    return true;
  }

  void StartSection(const SText& text, Location at, int level) {
    std::vector<uint8_t> caption = Caption(text);
    if (caption.size() > pub::kCaptionCapacity) {
      diag_.Warning(at, "the caption is " + std::to_string(caption.size()) +
                            " characters long and is cut to 40 for the section menu");
      caption.resize(pub::kCaptionCapacity);
      while (!caption.empty() && caption.back() == ' ') caption.pop_back();
    }
    AddSection(out_.lines.size() + 1, std::move(caption), at, level);
  }

  // `level` is the heading's: the volumes of a book too big for one image
  // begin at the highest levels that make them fit.
  void AddSection(std::size_t firstLine, std::vector<uint8_t> caption, Location at, int level = 1) {
    SourceSection s;
    s.firstLine = static_cast<uint32_t>(firstLine);
    s.level = level;
    s.hasCaption = true;
    s.caption = std::move(caption);
    s.at = at;
    out_.sections.push_back(std::move(s));
  }

  // The section's list, numbered as in its text: the addresses of its links,
  // each on one line (a longer one scrolls sideways), and its footnotes.
  void FlushLinks() {
    if (listed_.empty()) return;
    RequestBlank({});
    // A note may refer to more: they are listed after it.
    for (std::size_t i = 0; i < listed_.size(); ++i) {
      std::string number = Reference(i + 1) + " ";
      Prefix first(number.begin(), number.end()), rest(number.size(), ' ');
      Listed entry = listed_[i];
      if (entry.note) {
        Blocks(entry.note, first, rest, false);
      } else {
        Emit(first, Address(entry), entry.at);
      }
    }
    listed_.clear();
    RequestBlank({});
  }

  // A link's address as listed: a link to a heading of the book names the
  // section it leads to.
  SText Address(const Listed& entry) {
    if (entry.url.size() > 1 && entry.url[0] == '#') {
      std::string anchor = FragmentAnchor(std::string_view(entry.url).substr(1));
      auto it = plan_.anchorCaptions.find(anchor);
      if (it == plan_.anchorCaptions.end()) it = plan_.anchorCaptions.find(Lower(anchor));
      if (it != plan_.anchorCaptions.end()) {
        SText text = Plain("section \"");
        for (uint8_t b : it->second) text.push_back({b, kPlain, false});
        text.push_back({'"', kPlain, false});
        return text;
      }
    }
    SText url;
    Convert(entry.url, kPlain, entry.at.line, 0, url);
    return url;
  }

  void CodeBlock(cmark_node* n, const Prefix& first, const Prefix& rest) {
    std::string_view code = cmark_node_get_literal(n) ? cmark_node_get_literal(n) : "";
    int fenceLength = 0, fenceOffset = 0;
    char fenceCharacter = 0;
    bool fenced = cmark_node_get_fenced(n, &fenceLength, &fenceOffset, &fenceCharacter) != 0;
    // A fenced block starts at its fence, so its first line of code is one line further down; an
    // indented block starts with the code itself.
    int line = cmark_node_get_start_line(n) + (fenced ? 1 : 0);
    std::vector<std::string_view> rows = SplitLines(code);
    for (std::size_t k = 0; k < rows.size(); ++k, ++line) {
      // Tabs go to the next multiple of eight, as an editor shows them.
      std::string expanded;
      int column = 0;
      for (std::size_t at = 0; at < rows[k].size();) {
        Utf8Char u = DecodeUtf8(rows[k], at);
        if (rows[k][at] == '\t') {
          // Runs at least once, so a tab already at a multiple of eight moves on by eight: from
          // column 3 it adds 5 blanks, from column 8 it adds 8.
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
      // Code is never wrapped; a row too long for the reader is cut in Store with a warning at
      // this line.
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
      bool task = TypeOf(item) == "tasklist";
      if (ordered) {
        std::string m = std::to_string(number++) + delimiter;
        marker.assign(m.begin(), m.end());
      } else if (!task) {
        marker.push_back(listDepth_ % 2 == 1 ? kBullet : '-');
      }
      if (ordered || !task) marker.resize(markerWidth, ' ');
      // A task's box stands after its number, or in place of the bullet.
      if (task) {
        bool done = cmark_gfm_extensions_get_tasklist_item_checked(item);
        marker.insert(marker.end(), {'[', done ? kCheck : uint8_t{' '}, ']', ' '});
      }
      Prefix f = firstItem ? first : rest, r = rest;
      f.insert(f.end(), marker.begin(), marker.end());
      r.insert(r.end(), marker.size(), ' ');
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
  // their cells wrapped, but never below their longest word.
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
    // Even the longest words do not fit the screen: the table keeps this
    // width, and the reader scrolls sideways. Only a table wider than the
    // reader's line has its words cut.
    const std::size_t limit = TableLineRoom(rest, rows, frame);
    if (total > limit) {
      diag_.Warning(At(n), "the table is " + std::to_string(total + frame) +
                               " columns wide at its narrowest, more than the " +
                               std::to_string(limit + frame) +
                               " a line of the reader holds with its margin and formatting: "
                               "words in its cells are cut");
      std::size_t all = total;
      for (std::size_t c = 0; c < columns; ++c)
        width[c] = std::max<std::size_t>(1, limit * width[c] / all);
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

  // The columns a table's cells may take together so that each of its lines
  // fits the reader's line: its characters and the margin, and its
  // formatting bytes (two for each run of a style).
  std::size_t TableLineRoom(const Prefix& prefix, const std::vector<std::vector<SText>>& rows,
                            std::size_t frame) const {
    std::size_t runs = 0;
    for (const auto& cells : rows) {
      std::size_t inRow = 0;
      for (const SText& cell : cells)
        for (std::size_t i = 0; i < cell.size(); ++i)
          inRow += cell[i].style != kPlain && (i == 0 || cell[i - 1].style != cell[i].style);
      runs = std::max(runs, inRow);
    }
    std::size_t line =
        std::min(kMaxLineBytes - std::min(kMaxLineBytes, std::size_t{out_.leftMargin}),
                 kMaxLineBytes - 2 - std::min(kMaxLineBytes - 2, 2 * runs));
    std::size_t used = prefix.size() + frame;
    return line > used + rows.front().size() ? line - used : rows.front().size();
  }

  const std::vector<std::string_view>& lines_;
  Diagnostics& diag_;
  PublicationSource& out_;
  LayoutSettings layout_;
  const Plan& plan_;
  std::vector<Listed> listed_;
  AnchorNames anchors_;
  std::map<std::string, int> anchorSections_;  // the section of each heading; -1 before the first
  std::optional<std::pair<std::vector<uint8_t>, Location>> titleText_;
  bool introduction_ = false;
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

namespace {

// When the book is bound, for its info screen.
std::string BoundText(const ParseOptions& options) {
  std::optional<std::time_t> utc = options.boundAt;
  if (const char* epoch = std::getenv("SOURCE_DATE_EPOCH"); !utc && epoch && *epoch) {
    char* end = nullptr;
    long long seconds = std::strtoll(epoch, &end, 10);
    if (*end == '\0' && seconds >= 0) utc = static_cast<std::time_t>(seconds);
  }
  std::time_t when = utc ? *utc : std::time(nullptr);
  const std::tm* tm = utc ? std::gmtime(&when) : std::localtime(&when);
  char text[32] = "";
  if (tm) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", tm);
  return text;
}

// A name as code page 437: a file name is no text the author can mend, so
// what it lacks is transliterated without a word.
std::vector<uint8_t> NameBytes(std::string_view utf8) {
  return NameText(utf8);
}

std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Cuts a title to the record's capacity, with a warning that says where it
// came from.
void CutTitle(std::vector<uint8_t>& title, Location at, const std::string& whose,
              Diagnostics& diag) {
  if (title.size() <= pub::kTitleCapacity) return;
  diag.Warning(at, "the title, " + whose + ", is " + std::to_string(title.size()) +
                       " characters long and is cut to " + std::to_string(pub::kTitleCapacity));
  title.resize(pub::kTitleCapacity);
  while (!title.empty() && title.back() == ' ') title.pop_back();
}

// The info screen when the front matter gives none of its lines: the title,
// the description, author and date, and the source and when it was bound.
std::vector<std::vector<uint8_t>> DefaultInfo(const std::vector<uint8_t>& title,
                                              const LayoutSettings& layout,
                                              const std::string& fileName,
                                              const ParseOptions& options, Renderer& renderer,
                                              Diagnostics& diag) {
  const int width = static_cast<int>(pub::kInfoCapacity);
  auto labelled = [&](const char* label, const FrontValue& v) {
    if (v.text.empty()) return std::vector<std::vector<uint8_t>>{};
    std::vector<uint8_t> text = Bytes(label);
    std::vector<uint8_t> value = renderer.FieldText(v);
    text.insert(text.end(), value.begin(), value.end());
    return Renderer::Filled(text, width);
  };
  auto description = layout.description.text.empty()
                         ? std::vector<std::vector<uint8_t>>{}
                         : Renderer::Filled(renderer.FieldText(layout.description), width);
  auto author = labelled("Author: ", layout.author), date = labelled("Date: ", layout.date);
  std::vector<uint8_t> shownTitle = title;
  if (shownTitle.size() > pub::kInfoCapacity) shownTitle.resize(pub::kInfoCapacity);
  std::vector<uint8_t> source = Bytes("Source: "), bound = Bytes("Bound: " + BoundText(options));
  std::vector<uint8_t> name = NameBytes(fileName);
  source.insert(source.end(), name.begin(), name.end());
  if (source.size() > pub::kInfoCapacity) source.resize(pub::kInfoCapacity);
  // Ten lines at most: a long description, then a long list of authors, give way.
  auto count = [&] {
    return 2 + 2 * (shownTitle != name) + description.size() + !description.empty() +
           author.size() + date.size();
  };
  for (auto* field : {&description, &author, &date}) {
    if (count() <= pub::kMaxInfoLines) break;
    const FrontValue& v = field == &description ? layout.description
                          : field == &author    ? layout.author
                                                : layout.date;
    std::size_t over = count() - pub::kMaxInfoLines;
    std::size_t keep = field->size() > over ? field->size() - over : 1;
    if (keep < field->size()) {
      diag.Warning(v.at, "the info screen has room for " + std::to_string(keep) +
                             (keep == 1 ? " line" : " lines") + " of this, not " +
                             std::to_string(field->size()) + ": it is cut");
      field->resize(keep);
    }
  }
  std::vector<std::vector<uint8_t>> lines;
  if (shownTitle != name) lines = {shownTitle, {}};
  lines.insert(lines.end(), description.begin(), description.end());
  if (!description.empty()) lines.emplace_back();
  lines.insert(lines.end(), author.begin(), author.end());
  lines.insert(lines.end(), date.begin(), date.end());
  lines.push_back(source);
  lines.push_back(bound);
  if (lines.size() > pub::kMaxInfoLines) lines.resize(pub::kMaxInfoLines);
  return lines;
}

// The levels of the headings outside lists and quotes, which decide the
// sections, and the footnotes in the order the library numbered them.
Plan MakePlan(cmark_node* doc, std::optional<int> sectionLevels, bool titleGiven) {
  Plan plan;
  std::vector<int> levels;
  std::vector<cmark_node*> headings;
  for (cmark_node* n = cmark_node_first_child(doc); n; n = cmark_node_next(n)) {
    cmark_node_type type = cmark_node_get_type(n);
    if (type == CMARK_NODE_HEADING) {
      levels.push_back(cmark_node_get_heading_level(n));
      headings.push_back(n);
    } else if (type == CMARK_NODE_FOOTNOTE_DEFINITION) {
      plan.notes.push_back(n);
    } else if (type == CMARK_NODE_HTML_BLOCK && headings.empty() && !plan.titleHtml) {
      // A README often names itself in HTML, centred above the text.
      const char* literal = cmark_node_get_literal(n);
      for (const HtmlToken& t : ReadHtml(literal ? literal : ""))
        if (t.kind == HtmlToken::kOpenTag && t.name == "h1") plan.titleHtml = n;
    }
  }
  plan.sectionLevels = sectionLevels ? *sectionLevels : InferSectionLevels(levels);
  std::vector<int> named = levels;
  if (plan.titleHtml) named.insert(named.begin(), 1);
  int title = titleGiven ? -1 : TitleHeadingIndex(named);
  if (title < 0) {
    plan.titleHtml = nullptr;
  } else if (!plan.titleHtml) {
    plan.titleHeading = headings[static_cast<std::size_t>(title)];
  }
  return plan;
}

// Whether a link leads inside the document: only then does the layout need
// to know beforehand where the headings will stand.
bool LinksInside(cmark_node* doc) {
  std::unique_ptr<cmark_iter, void (*)(cmark_iter*)> it(cmark_iter_new(doc), cmark_iter_free);
  for (cmark_event_type e; (e = cmark_iter_next(it.get())) != CMARK_EVENT_DONE;) {
    cmark_node* n = cmark_iter_get_node(it.get());
    if (e != CMARK_EVENT_ENTER) continue;
    const char* url = cmark_node_get_url(n);
    const char* literal = cmark_node_get_literal(n);
    bool html = cmark_node_get_type(n) == CMARK_NODE_HTML_BLOCK ||
                cmark_node_get_type(n) == CMARK_NODE_HTML_INLINE;
    if ((url && url[0] == '#') || (html && literal && std::strstr(literal, "#"))) return true;
  }
  return false;
}

}  // namespace

PublicationSource ImportMarkdown(std::string_view content, const std::filesystem::path& path,
                                 Diagnostics& diagnostics, const ParseOptions& options) {
  std::string text(content);
  if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
  std::vector<std::string_view> lines = SplitLines(text);

  // Malformed UTF-8 first: the library would pass the bytes on unread.
  if (!CheckUtf8(content, diagnostics)) return {};

  LayoutSettings layout;
  std::string directives;
  std::size_t frontLines = FrontMatter(lines, directives, layout, diagnostics);
  ParseOptions front;
  front.asciiTypography = true;
  front.cutLongTitle = true;
  front.characters = Chosen(options.characters, CharacterMode::kTransliterate);
  PublicationSource result = ParseSource(directives, path.parent_path(), diagnostics, front);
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
  std::unique_ptr<cmark_parser, CmarkDeleter> parser(cmark_parser_new(CMARK_OPT_FOOTNOTES));
  for (const char* name : {"table", "strikethrough", "tasklist"}) {
    if (cmark_syntax_extension* e = cmark_find_syntax_extension(name))
      cmark_parser_attach_syntax_extension(parser.get(), e);
  }
  std::string capped;
  if (!CapForLibrary(body, capped, diagnostics)) return result;
  cmark_parser_feed(parser.get(), capped.data(), capped.size());
  std::unique_ptr<cmark_node, CmarkDeleter> doc(cmark_parser_finish(parser.get()));

  bool titleGiven = !result.title.empty();
  Plan plan = MakePlan(
      doc.get(), options.sectionLevels ? options.sectionLevels : layout.sectionLevels, titleGiven);
  plan.introCaption = titleGiven ? result.title : Bytes("Introduction");
  // A link to a heading is listed by the section it leads to, which a first
  // layout, whose messages are not kept, finds out.
  if (LinksInside(doc.get())) {
    Diagnostics unused(diagnostics.File());
    PublicationSource draft = result;
    Renderer first(lines, unused, draft, layout, plan);
    first.Document(doc.get());
    plan.anchorCaptions = first.AnchorCaptions();
  }
  Renderer renderer(lines, diagnostics, result, layout, plan);
  renderer.Document(doc.get());

  // Without a title of its own the book is named by its first heading, or
  // else by its file name.
  std::vector<uint8_t> fullTitle = result.title;
  if (!titleGiven) {
    std::string fileName = path.filename().string();
    if (const auto& heading = renderer.TitleHeadingText()) {
      fullTitle = heading->first;
      result.title = fullTitle;
      CutTitle(result.title, heading->second, "taken from this heading", diagnostics);
    } else {
      fullTitle = NameBytes(fileName);
      result.title = fullTitle;
      CutTitle(result.title, {1, 1}, "taken from the file name", diagnostics);
    }
  }
  if (result.infoLines.empty())
    result.infoLines =
        DefaultInfo(fullTitle, layout, path.filename().string(), options, renderer, diagnostics);
  result.end = {static_cast<int>(lines.size()) + 1, 1};
  return result;
}

}  // namespace quire::bind
