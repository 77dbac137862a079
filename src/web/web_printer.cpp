/*
 * Translates a printout, byte by byte in one pass, into sheets of HTML. Commands change just the
 * wanted style; tags are written when text arrives in a style other than the one open, or at a
 * sheet's edge. WebPrinter gathers the bytes of a printout until Done, which converts them, hands
 * them to the page and empties the buffer for the next one.
 */
#include "web/web_printer.h"

#include "unicode/cp437.h"

namespace quire::web {

namespace {

constexpr uint8_t kEsc = 0x1B, kFormFeed = 12, kCr = 13, kLf = 10;

struct Style {
  bool bold = false, italic = false, underline = false;
  bool operator==(const Style&) const = default;
};

// Reads the printer commands that the reader sends; everything else is text.
class PrintoutReader {
 public:
  // Keeps a reference, so the bytes must outlive the reader.
  explicit PrintoutReader(const std::vector<uint8_t>& bytes) : bytes_(bytes) {}

  std::string Html() {
    OpenSheet();
    while (at_ < bytes_.size()) {
      uint8_t c = bytes_[at_++];
      if (c == kEsc) {
        Command();
      } else if (c == kFormFeed) {
        CloseSheet();
        OpenSheet();
      } else if (c == kCr) {
        continue;  // CR LF: the line ends at the LF
      } else if (c == kLf) {
        Text("\n");
      } else {
        std::string utf8;
        unicode::AppendUtf8(utf8, unicode::kCp437[c]);
        // Escaped after the conversion to UTF-8, so that printed text cannot be taken for tags.
        Text(utf8 == "<" ? "&lt;" : utf8 == ">" ? "&gt;" : utf8 == "&" ? "&amp;" : utf8);
      }
    }
    CloseSheet();
    return html_;
  }

 private:
  // Past the end it gives 0, so a command cut off at the end of the printout is not read beyond
  // the buffer.
  uint8_t Next() { return at_ < bytes_.size() ? bytes_[at_++] : 0; }

  // Esc "(s5B" / "(s0B" bold, "(s1S" / "(s0S" italic, "&dD" / "&d@"
  // underline (Hewlett Packard); Esc "E" / "F", "4" / "5", "-" n, "C" n (Epson).
  void Command() {
    switch (Next()) {
      case '(': {
        // Each expected byte is taken even if its value is not needed; otherwise it would be
        // printed as text.
        Next();  // 's'
        uint8_t value = Next(), what = Next();
        if (what == 'B') wanted_.bold = value != '0';
        if (what == 'S') wanted_.italic = value != '0';
        break;
      }
      case '&':
        Next();  // 'd'
        wanted_.underline = Next() != '@';
        break;
      case 'E':
        wanted_.bold = true;
        break;
      case 'F':
        wanted_.bold = false;
        break;
      case '4':
        wanted_.italic = true;
        break;
      case '5':
        wanted_.italic = false;
        break;
      case '-':
        // The low bit serves both forms of n: the bytes 0 and 1, and the digits "0" (30h) and "1"
        // (31h).
        wanted_.underline = (Next() & 1) != 0;
        break;
      case 'C':
        Next();  // the page length: the browser lays out its own pages
        break;
      default:
        break;
    }
  }

  void Text(const std::string& text) {
    // Waiting for text avoids empty runs: bold on, "A", bold off, "B" gives <b>A</b>B, and a style
    // switched on and off with nothing between leaves no tag.
    if (!(wanted_ == shown_)) {
      CloseRun();
      OpenRun();
    }
    html_ += text;
  }
  void OpenRun() {
    shown_ = wanted_;
    if (shown_.bold) html_ += "<b>";
    if (shown_.italic) html_ += "<i>";
    if (shown_.underline) html_ += "<u>";
  }
  void CloseRun() {
    // Closes in the reverse order of OpenRun, so that the tags nest.
    if (shown_.underline) html_ += "</u>";
    if (shown_.italic) html_ += "</i>";
    if (shown_.bold) html_ += "</b>";
    shown_ = Style{};
  }
  void OpenSheet() {
    html_ += "<pre class=\"sheet\">";
    // A style still on at a form feed goes on in the new sheet, where its tags must be opened
    // again.
    OpenRun();
  }
  void CloseSheet() {
    Style keep = wanted_;
    CloseRun();
    wanted_ = keep;
    html_ += "</pre>\n";
  }

  const std::vector<uint8_t>& bytes_;
  std::size_t at_ = 0;
  Style wanted_, shown_;
  std::string html_;
};

}  // namespace

std::string PrintoutHtml(const std::vector<uint8_t>& bytes) {
  return PrintoutReader(bytes).Html();
}

uint16_t WebPrinter::Done() {
  // With nothing printed no print dialog opens.
  if (!printout_.empty()) page_.Print(PrintoutHtml(printout_));
  printout_.clear();
  return 0;
}

}  // namespace quire::web
