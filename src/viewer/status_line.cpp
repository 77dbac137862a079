#include "viewer/status_line.h"

#include <cmath>
#include <string>

#include "core/reader.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/volumes.h"

namespace quire::viewer {

namespace {

constexpr int kColumns = 80;
constexpr uint8_t kUpArrow = 0x18, kDownArrow = 0x19, kSectionSign = 0x15;
// As wide as the longest text, "<P>rint, <T>o file,". Padding shorter ones to it keeps the bottom
// row at 80 columns: 4 + 10 + 3 + 2 + 34 + 19 + 8.
constexpr std::size_t kOutputKeysWidth = 19;
constexpr std::size_t kIndicatorWidth = 10;

// Zero or a negative count gives an empty string, which DrawStatusLine relies on when title and
// hint together exceed 80 columns.
String255 Blanks(int n) {
  String255 s;
  for (int i = 0; i < n; ++i) s.Append(' ');
  return s;
}

// The title as row 1 shows it: in a book of several volumes followed by the
// volume shown, " 2/3", where the title's 30 columns leave room for the
// widest of them, so that the label is there in every volume or in none.
String255 ShownTitle(const Reader& r) {
  String255 t;
  t.Append(r.record().Title());
  // While the book is being bound its volume count is not known yet.
  if (!MultiVolume(r) || r.volumes.binding) return t;
  const std::size_t widest = 2 + 2 * std::to_string(r.volumes.count).size();
  if (t.size() + widest <= publication::kTitleCapacity) t.Append(VolumeLabel(r));
  return t;
}

String255 TitleHint(const Reader& r) {
  String255 h;
  if (MenuEntries(r) > 0) {
    if (r.help.helpAvailable) h.Append(" F1, ");
    h.Append("<M>enu, ");
    h.Append("<I>nfo ");
  } else {
    h.Append(" <H>elp, <I>nfo ");
  }
  return h;
}

String255 OutputKeys(const Reader& r) {
  String255 o;
  // Only the offered commands are named; rights above 3 offer none.
  switch (r.record().OutputRights()) {
    case 1:
      o.Append("<P>rint, ");
      break;
    case 2:
    case 3:
      o.Append("<P>rint, <T>o file,");
      break;
    default:
      break;
  }
  while (o.size() < kOutputKeysWidth) o.Append(' ');
  return o;
}

// Nearest whole percentage, halves upward; a publication without lines is
// shown as wholly in view rather than dividing by zero. The quotient of an
// exact half can come out a hair below it (23 / 40 * 100 is 57.4999...); any
// share that is not a half lies at least 1 / (2 * lines) away from one (lines
// of a whole book of volumes included), so a far smaller allowance lifts the
// halves without moving anything else.
uint16_t Percent(uint32_t last, uint32_t lineCount) {
  if (lineCount == 0) return 100;
  constexpr double kHalfAllowance = 1e-9;
  double share = static_cast<double>(last) / lineCount * 100.0;
  return static_cast<uint16_t>(std::floor(share + 0.5 + kHalfAllowance));
}

// The menu entry of the section that contains the top line.
uint8_t TopLineEntry(const Reader& r) {
  uint8_t count = r.record().MenuCount();
  for (int i = 1; i < count; ++i) {
    if (r.record().SectionTable(i + 1) > r.nav.topLine) return static_cast<uint8_t>(i);
  }
  return count;
}

void BlankStretch(Reader& r, int from, int to) {
  if (to < from) return;
  screen::WriteAt(r, static_cast<uint8_t>(from), 1, r.colours.barColour, Blanks(to - from + 1));
}

}  // namespace

void DrawStatusLine(Reader& r) {
  const String255 title = ShownTitle(r);
  String255 h = TitleHint(r);
  String255 row1;
  row1.Append(title);
  row1.Append(Blanks(kColumns - static_cast<int>(h.size() + title.size())));
  row1.Append(h);
  screen::WriteAt(r, 1, 1, r.colours.barColour, row1);

  String255 status(" L: ");
  status.Append(Blanks(kIndicatorWidth));
  status.Append(kUpArrow);
  status.Append('/');
  status.Append(kDownArrow);
  status.Append(", ");
  status.Append("PgUp/Dn,Hm,End, <F>ind, <R>epeat, ");
  status.Append(OutputKeys(r));
  status.Append(" <Q>uit ");
  CentreText(r, 1, kColumns, r.core.screenRows, r.colours.barColour, status);
  ShowPosition(r);
}

void ShowPosition(Reader& r) {
  uint32_t bottom = r.nav.topLine + r.core.screenRows - 3u;
  uint16_t last = static_cast<uint16_t>(std::min<uint32_t>(bottom, r.core.lineCount));
  String255 indicator = NumberToText(last, 5);
  // In a book of several volumes: of the whole book, and the volume named after the title.
  const bool book = MultiVolume(r);
  const uint16_t percent =
      book ? Percent(LinesBefore(r, r.volumes.shown) + last, r.volumes.bookLines)
           : Percent(last, r.core.lineCount);
  // The percentage is of the whole book: not shown until the book is complete.
  if (r.volumes.binding) {
    indicator.Append(std::string_view("     "));
  } else {
    indicator.Append(NumberToText(percent, 4));
    indicator.Append('%');
  }
  screen::WriteAt(r, 4, r.core.screenRows, r.colours.barColour, indicator);
  const String255 title = ShownTitle(r);
  if (book) {
    // With a blank after it, over the last digit of a longer number before.
    String255 named = title;
    named.Append(' ');
    screen::WriteAt(r, 1, 1, r.colours.barColour, named);
  }
  if (MenuEntries(r) == 0) return;
  int left = static_cast<int>(title.size()) + 3;
  int right = r.help.helpAvailable ? 60 : 65;
  // A volume without menu entries of its own shows no caption.
  if (r.record().MenuCount() == 0)
    return BlankStretch(r, static_cast<int>(title.size()) + 1, right - 1);
  ShowSectionCaption(r, TopLineEntry(r), left, right);
}

void ShowSectionCaption(Reader& r, uint8_t i, int left, int right) {
  String255 c;
  c.Append(r.record().MenuEntry(i));
  TrimRight(c);
  const int titleLength = static_cast<int>(ShownTitle(r).size());
  const int length = static_cast<int>(c.size());
  if (length + left >= right - 1 && titleLength >= 10) left = titleLength + 2;
  int mid = left + (right - left) / 2 - length / 2;
  BlankStretch(r, titleLength + 1, mid - 1);
  BlankStretch(r, mid + length, right - 1);
  String255 caption;
  caption.Append(kSectionSign);
  caption.Append('-');
  caption.Append(c);
  CentreText(r, static_cast<uint8_t>(left), static_cast<uint8_t>(right), 1, r.colours.barColour,
             caption);
}

void PressAnyKey(Reader& r, const String255& message) {
  String255 text("  ");
  text.Append(std::string_view(message.view()).substr(0, kColumns));
  text.Append(".  Press any key.  ");
  screen::WriteAt(r, 1, r.core.screenRows, r.colours.promptAttr, text);
  screen::ReadKeyCode(r);
  // The message covered the key row, so the bars are drawn anew; the key itself is dropped.
  DrawStatusLine(r);
}

void ClearStatusRow(Reader& r) {
  screen::WriteAt(r, 1, r.core.screenRows, r.colours.textColour, Blanks(kColumns));
}

void WriteHere(Reader& r, const String255& s) {
  uint8_t column = screen::CursorColumn(r);
  uint8_t row = screen::CursorRow(r);
  screen::WriteAt(r, column, row, r.m().Con().Attr(), s);
  screen::PlaceCursor(r, static_cast<uint8_t>(column + s.size()), row);
}

// An odd spare column goes to the right: 77 characters in columns 1 to 80 start at column 2. Text
// as wide as the range or wider starts at x1 and is not cut here.
void CentreText(Reader& r, uint8_t x1, uint8_t x2, uint8_t row, uint8_t attr, const String255& s) {
  int width = x2 - x1 + 1;
  int length = static_cast<int>(s.size());
  int column = length < width ? x1 + (width - length) / 2 : x1;
  screen::WriteAt(r, static_cast<uint8_t>(column), row, attr, s);
}

void TrimRight(String255& s) {
  std::size_t n = s.size();
  while (n > 0 && s[n - 1] == ' ') --n;
  s.Resize(n);
}

// Pads on the left up to width but never drops digits, so 100 in width 4 becomes " 100" and 12345
// keeps all five.
String255 NumberToText(uint16_t value, uint8_t width) {
  std::string digits = std::to_string(value);
  String255 s;
  for (std::size_t i = digits.size(); i < width; ++i) s.Append(' ');
  s.Append(digits);
  return s;
}

}  // namespace quire::viewer
