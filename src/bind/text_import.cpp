#include "bind/text_import.h"

#include <iconv.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bind/ansi_import.h"
#include "bind/cp437.h"
#include "bind/transliteration.h"
#include "bind/typography.h"
#include "publication/layout.h"
#include "publication/line_decoding.h"

namespace quire::bind {

namespace pub = quire::publication;

namespace {

constexpr uint8_t kEsc = 27, kBackspace = 8, kBell = 7;
constexpr std::size_t kMaxColumns = 255;  // the reader's decoded line
// A line too long for the reader is a paragraph written on one line: it is
// filled to the screen's width instead.
constexpr std::size_t kFillWidth = 80;

enum Style : uint8_t { kPlain, kBold, kUnderline, kItalic };

uint8_t OnByte(uint8_t style) {
  return style == kBold ? pub::kBoldOn : style == kUnderline ? pub::kUnderlineOn : pub::kItalicOn;
}
uint8_t OffByte(uint8_t style) {
  return style == kBold        ? pub::kBoldOff
         : style == kUnderline ? pub::kUnderlineOff
                               : pub::kItalicOff;
}

// The reader has three formatting colours for all that SGR can say: bold,
// underline and italic as themselves, and the colours by their family, so
// that the red and the green of a diff stay apart (the default scheme shows
// bold in yellow, italic in green and underline in white).
uint8_t StyleOf(const SgrPen& pen) {
  if (pen.bold) return kBold;
  if (pen.underline) return kUnderline;
  if (pen.italic) return kItalic;
  switch (pen.ansiForeground) {
    case 1:  // red
    case 3:  // yellow
    case 5:  // magenta
      return kBold;
    case 2:  // green
    case 6:  // cyan
      return kItalic;
    case 0:  // black
    case 4:  // blue
    case 7:  // white
      return kUnderline;
    default:
      return pen.reverse || pen.ansiBackground >= 0 ? kUnderline : kPlain;
  }
}

// --- Characters ------------------------------------------------------------

// How the bytes are read: UTF-8, each stray byte of an otherwise UTF-8 text
// as Latin-1, or (with no UTF-8 at all) every high byte as Latin-1 or
// Windows-1252.
struct Reading {
  bool eightBit = false;
  bool windows = false;  // bytes 80h-9Fh are Windows-1252's quotes and dashes
  std::size_t stray = 0;
  std::size_t firstStray = 0;
};

Reading DetectReading(std::span<const uint8_t> bytes) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  Reading r;
  std::size_t wide = 0, c1 = 0;
  for (std::size_t at = 0; at < s.size();) {
    // Runs of ASCII, most of most texts, eight bytes at a look.
    while (at + 8 <= s.size()) {
      uint64_t eight = 0;
      std::memcpy(&eight, s.data() + at, 8);
      if ((eight & 0x8080808080808080u) != 0) break;
      at += 8;
    }
    if (at >= s.size()) break;
    Utf8Char u = DecodeUtf8(s, at);
    if (!u.valid) {
      if (r.stray++ == 0) r.firstStray = at;
      c1 += bytes[at] >= 0x80 && bytes[at] < 0xA0;
    } else if (u.length > 1) {
      ++wide;
    }
    at += u.length;
  }
  r.eightBit = r.stray > 0 && wide == 0;
  r.windows = r.eightBit && c1 > 0;
  return r;
}

// Windows-1252 by the C library's table; its five unassigned bytes stay Latin-1.
char32_t Windows1252(uint8_t b) {
  static const std::array<char32_t, 32> table = [] {
    std::array<char32_t, 32> t{};
    iconv_t converter = iconv_open("UTF-32LE", "WINDOWS-1252");
    for (int i = 0; i < 32; ++i) {
      t[i] = static_cast<char32_t>(0x80 + i);
      if (converter == reinterpret_cast<iconv_t>(-1)) continue;
      char in = static_cast<char>(0x80 + i), out[4];
      char *from = &in, *to = out;
      std::size_t inLeft = 1, outLeft = 4;
      if (iconv(converter, &from, &inLeft, &to, &outLeft) != static_cast<std::size_t>(-1) &&
          outLeft == 0)
        t[i] = static_cast<uint8_t>(out[0]) | static_cast<uint8_t>(out[1]) << 8 |
               static_cast<uint8_t>(out[2]) << 16;
      iconv(converter, nullptr, nullptr, nullptr, nullptr);
    }
    if (converter != reinterpret_cast<iconv_t>(-1)) iconv_close(converter);
    return t;
  }();
  return b >= 0x80 && b < 0xA0 ? table[b - 0x80] : b;
}

// One character of a line and where it was written.
struct TextCell {
  char32_t c = ' ';
  uint8_t style = kPlain;
  int column = 1;
};

// A line played as a terminal shows it: SGR sets the style, a backspace
// steps back to strike the cell again (the same character is bold, one
// struck with "_" underlined), a carriage return starts the row again, and
// other sequences and control characters are dropped.
class LinePlayer {
 public:
  LinePlayer(const Reading& reading, SgrPen& pen) : reading_(reading), pen_(pen) {}

  std::vector<TextCell> Play(std::span<const uint8_t> line) {
    cells_.clear();
    cursor_ = 0;
    struck_ = 0;
    int column = 1;
    std::string_view s(reinterpret_cast<const char*>(line.data()), line.size());
    for (std::size_t i = 0; i < line.size(); ++column) {
      uint8_t b = line[i];
      if (b == kEsc) {
        i = Escape(line, i);
      } else if (b == kBackspace) {
        if (cursor_ > 0) {
          --cursor_;
          ++struck_;
        }
        ++i;
      } else if (b == '\r') {
        cursor_ = 0;
        struck_ = 0;
        ++i;
      } else if (b == '\t') {
        do Put(' ', kPlain, column);
        while (cursor_ % 8 != 0);
        ++i;
      } else if ((b < 0x20 && b != '\f') || b == 0x7F) {
        ++i;
      } else {
        Utf8Char u = reading_.eightBit ? Utf8Char{} : DecodeUtf8(s, i);
        char32_t c = u.valid ? u.value : reading_.windows ? Windows1252(b) : char32_t{b};
        Put(c, StyleOf(pen_), column);
        i += u.valid ? u.length : 1;
      }
    }
    return std::move(cells_);
  }

 private:
  // Where the escape sequence at `at` ends: CSI (ESC [, its SGR applied),
  // OSC (ESC ], up to BEL or ESC \), or ESC with its intermediates and final.
  std::size_t Escape(std::span<const uint8_t> line, std::size_t at) {
    if (at + 1 < line.size() && line[at + 1] == '[') {
      CsiSequence s = ReadCsi(line, at, 255);
      if (s.final == 'm') pen_.Apply(s.params);
      return s.end;
    }
    std::size_t i = at + 1;
    if (i < line.size() && line[i] == ']') {
      while (++i < line.size() && line[i] != kBell &&
             !(line[i] == kEsc && i + 1 < line.size() && line[i + 1] == '\\')) {
      }
      return std::min(line.size(), i + (i < line.size() && line[i] == kEsc ? 2 : 1));
    }
    while (i < line.size() && line[i] >= 0x20 && line[i] < 0x30) ++i;
    return std::min(line.size(), i + 1);
  }

  void Put(char32_t c, uint8_t style, int column) {
    if (cursor_ >= cells_.size()) {
      cells_.push_back({c, style, column});
    } else if (struck_ > 0) {
      TextCell& cell = cells_[cursor_];
      if (cell.c == c) {
        cell.style = kBold;
      } else if (cell.c == '_') {
        cell = {c, cell.style == kBold ? kBold : kUnderline, cell.column};
      } else if (c == '_') {
        if (cell.style != kBold) cell.style = kUnderline;
      } else {
        cell.c = c;
      }
      --struck_;
    } else {
      cells_[cursor_] = {c, style, column};
    }
    ++cursor_;
  }

  const Reading& reading_;
  SgrPen& pen_;
  std::vector<TextCell> cells_;
  std::size_t cursor_ = 0;
  int struck_ = 0;
};

// --- Lines -------------------------------------------------------------------

struct Styled {
  uint8_t byte = ' ';
  uint8_t style = kPlain;
  int column = 1;
  bool formFeed = false;  // a form feed of the text, not the glyph of byte 12
};

class TextImporter {
 public:
  TextImporter(Diagnostics& diag, PublicationSource& out) : diag_(diag), out_(out) {}

  void Line(const std::vector<TextCell>& cells, int number) {
    std::vector<Styled> text = Convert(cells, number);
    while (!text.empty() && text.back().byte == ' ' && !text.back().formFeed) text.pop_back();
    if (text.size() <= kMaxColumns) return Store(text, number);
    for (const auto& piece : Fill(text)) Store(piece, number);
  }

 private:
  std::vector<Styled> Convert(const std::vector<TextCell>& cells, int number) {
    std::vector<Styled> out;
    for (std::size_t i = 0; i < cells.size();) {
      if (cells[i].c == '\f') {
        out.push_back({pub::kFormFeed, kPlain, cells[i].column, true});
        ++i;
        continue;
      }
      std::size_t j = i;
      while (j < cells.size() && cells[j].style == cells[i].style && cells[j].c != '\f') ++j;
      Run(cells, i, j, number, out);
      i = j;
    }
    return out;
  }

  // The characters of one style together, so that a word is transliterated whole.
  void Run(const std::vector<TextCell>& cells, std::size_t first, std::size_t last, int number,
           std::vector<Styled>& out) {
    uint8_t style = cells[first].style;
    if (out_.characters == CharacterMode::kStrict) {
      for (std::size_t i = first; i < last; ++i) {
        const TextCell& cell = cells[i];
        if (const PlainForm* plain = FindPlainForm(cell.c)) {
          for (char p : plain->plain) out.push_back({static_cast<uint8_t>(p), style, cell.column});
        } else if (std::optional<uint8_t> b = UnicodeToCp437(cell.c)) {
          out.push_back({*b, style, cell.column});
        } else {
          diag_.Error({number, cell.column}, NoCp437Form(cell.c));
        }
      }
      return;
    }
    // ASCII, the most of most texts, stands as it is.
    if (std::all_of(cells.begin() + static_cast<std::ptrdiff_t>(first),
                    cells.begin() + static_cast<std::ptrdiff_t>(last),
                    [](const TextCell& c) { return c.c >= 0x20 && c.c < 0x7F; })) {
      for (std::size_t i = first; i < last; ++i)
        out.push_back({static_cast<uint8_t>(cells[i].c), style, cells[i].column});
      return;
    }
    std::u32string text;
    for (std::size_t i = first; i < last; ++i) text.push_back(cells[i].c);
    // Arrows and the like keep their glyphs: a text's lines keep their columns.
    Cp437Text t = ToCp437(text, {.plainTypography = true});
    CharacterTally& tally = diag_.Characters();
    for (std::size_t r : t.replaced) tally.Count(text[r], {number, cells[first + r].column});
    if (t.missingLibrary) tally.NoteMissingLibrary();
    for (std::size_t k = 0; k < t.bytes.size(); ++k)
      out.push_back({t.bytes[k], style, cells[first + t.from[k]].column});
  }

  // Lines of at most the screen's width, broken at blanks (a longer word is cut).
  static std::vector<std::vector<Styled>> Fill(const std::vector<Styled>& text) {
    std::vector<std::vector<Styled>> lines;
    for (std::size_t i = 0; i < text.size();) {
      std::size_t end = std::min(text.size(), i + kFillWidth);
      if (end < text.size()) {
        std::size_t blank = end;
        while (blank > i && text[blank].byte != ' ') --blank;
        if (blank > i) end = blank;
      }
      lines.emplace_back(text.begin() + static_cast<std::ptrdiff_t>(i),
                         text.begin() + static_cast<std::ptrdiff_t>(end));
      while (!lines.back().empty() && lines.back().back().byte == ' ') lines.back().pop_back();
      i = end;
      while (i < text.size() && text[i].byte == ' ') ++i;
    }
    return lines;
  }

  // A byte that a text line reads as something else: the line is a drawing
  // row then, as in a Markdown source.
  bool Special(const Styled& s) const {
    return !s.formFeed &&
           (pub::IsControlByte(s.byte) || s.byte == pub::kTab || s.byte == pub::kFormFeed ||
            s.byte == pub::kLineEnd || s.byte == out_.pageBreakChar);
  }

  void Store(const std::vector<Styled>& text, int number) {
    SourceLine line;
    line.at = {number, 1};
    if (std::any_of(text.begin(), text.end(), [&](const Styled& s) { return Special(s); })) {
      line.kind = LineKind::kPlainDrawing;
      for (const Styled& s : text) line.cells.push_back(Cell{0x07, s.byte});
      out_.lines.push_back(std::move(line));
      return;
    }
    line.kind = LineKind::kText;
    uint8_t style = kPlain;
    auto add = [&](uint8_t b, int column) {
      line.text.push_back(b);
      line.columns.push_back(column);
    };
    for (const Styled& s : text) {
      if (s.style != style) {
        if (style != kPlain) add(OffByte(style), s.column);
        if (s.style != kPlain) add(OnByte(s.style), s.column);
        style = s.style;
      }
      add(s.byte, s.column);
    }
    if (style != kPlain) add(OffByte(style), line.columns.empty() ? 1 : line.columns.back());
    // What the reader would take for a drawing, a screen-only line or a
    // program line is shown as written, behind a "bold off" byte.
    auto begins = [&](std::string_view p) {
      return line.text.size() >= p.size() && std::equal(p.begin(), p.end(), line.text.begin());
    };
    if ((!line.text.empty() && pub::IsRunLineKind(line.text[0])) || begins("-C-") || begins("[X")) {
      line.text.insert(line.text.begin(), pub::kBoldOff);
      line.columns.insert(line.columns.begin(), 1);
    }
    out_.lines.push_back(std::move(line));
  }

  Diagnostics& diag_;
  PublicationSource& out_;
};

// Where byte `at` stands, as line and column in characters.
Location PlaceOf(std::span<const uint8_t> bytes, std::size_t at) {
  std::string_view s(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::size_t start = s.rfind('\n', at == 0 ? 0 : at - 1);
  start = start == std::string_view::npos || at == 0 ? 0 : start + 1;
  int line =
      1 + static_cast<int>(std::count(s.begin(), s.begin() + static_cast<long>(start), '\n'));
  int column = 1;
  for (std::size_t i = start; i < at;) {
    Utf8Char u = DecodeUtf8(s, i);
    i += u.length;
    ++column;
  }
  return {line, column};
}

std::vector<uint8_t> Title(std::string_view name) {
  std::vector<uint8_t> title = NameText(std::filesystem::path(name).filename().string());
  if (title.size() > pub::kTitleCapacity) title.resize(pub::kTitleCapacity);
  return title;
}

// A manual page's header line, "BASH(1)   General Commands Manual   BASH(1)",
// names the page at both ends: that name, or nothing.
std::optional<std::string> PageName(const std::vector<TextCell>& cells) {
  std::string line;
  for (const TextCell& c : cells) line += c.c >= 0x20 && c.c < 0x7F ? static_cast<char>(c.c) : '?';
  const std::size_t first = line.find_first_not_of(' ');
  if (first == std::string::npos) return std::nullopt;
  const std::size_t firstEnd = line.find(' ', first);
  const std::size_t last = line.find_last_of(' ') + 1;
  if (firstEnd == std::string::npos || last <= firstEnd) return std::nullopt;
  const std::string name = line.substr(first, firstEnd - first);
  const std::size_t open = name.find('(');
  bool page = open > 0 && open != std::string::npos && name.size() >= open + 3 &&
              name.back() == ')' && name.find_first_of("()", open + 1) == name.size() - 1;
  if (!page || line.substr(last) != name) return std::nullopt;
  return name;
}

bool Blank(const std::vector<TextCell>& cells) {
  return std::all_of(cells.begin(), cells.end(), [](const TextCell& c) { return c.c == ' '; });
}

bool StartsWithByteOrderMark(std::span<const uint8_t> bytes) {
  return bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF;
}

}  // namespace

struct TextReader::State {
  State(Diagnostics& diagnostics, PublicationSource& source)
      : diagnostics(diagnostics), player(reading, pen), importer(diagnostics, source) {}
  Diagnostics& diagnostics;
  Reading reading;
  SgrPen pen;  // a colour set on one line goes on into the next, as on a terminal
  LinePlayer player;
  TextImporter importer;
  int number = 0;
  bool titleFromText = false;
};

TextReader::TextReader(std::string_view name, Diagnostics& diagnostics, const ParseOptions& options,
                       bool titleFromText)
    : state_(std::make_unique<State>(diagnostics, source_)) {
  source_.characters = Chosen(options.characters, CharacterMode::kTransliterate);
  source_.title = Title(name);
  state_->titleFromText = titleFromText;
}

TextReader::~TextReader() = default;

void TextReader::Detect(std::span<const uint8_t> bytes) {
  if (StartsWithByteOrderMark(bytes)) bytes = bytes.subspan(3);
  Reading& reading = state_->reading;
  reading = DetectReading(bytes);
  Diagnostics& diagnostics = state_->diagnostics;
  if (reading.eightBit) {
    diagnostics.Warning(PlaceOf(bytes, reading.firstStray),
                        std::string("the text is not UTF-8: it is read as ") +
                            (reading.windows ? "Windows-1252" : "Latin-1"));
  } else if (reading.stray > 0) {
    diagnostics.Warning(PlaceOf(bytes, reading.firstStray),
                        Thousands(reading.stray) +
                            (reading.stray == 1 ? " byte is" : " bytes are") +
                            " not UTF-8 and read as Latin-1");
  }
}

void TextReader::Line(std::span<const uint8_t> bytes) {
  State& s = *state_;
  if (s.number == 0 && StartsWithByteOrderMark(bytes)) bytes = bytes.subspan(3);
  if (!bytes.empty() && bytes.back() == '\r') bytes = bytes.first(bytes.size() - 1);
  std::vector<TextCell> cells = s.player.Play(bytes);
  if (s.titleFromText && !Blank(cells)) {
    s.titleFromText = false;
    if (std::optional<std::string> name = PageName(cells)) source_.title = Title(*name);
  }
  s.importer.Line(cells, ++s.number);
  source_.end = {s.number + 1, 1};
}

PublicationSource ImportText(std::span<const uint8_t> bytes, std::string_view name,
                             Diagnostics& diagnostics, const ParseOptions& options) {
  TextReader reader(name, diagnostics, options);
  reader.Detect(bytes);
  for (std::size_t start = 0; start < bytes.size();) {
    std::size_t end = start;
    while (end < bytes.size() && bytes[end] != '\n') ++end;
    reader.Line(bytes.subspan(start, end - start));
    start = end + 1;
  }
  if (bytes.empty()) reader.Source().end = {1, 1};
  return std::move(reader.Source());
}

}  // namespace quire::bind
