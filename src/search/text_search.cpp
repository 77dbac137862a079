#include "search/text_search.h"

#include <array>
#include <cmath>

#include "core/reader.h"
#include "publication/line_decoding.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/block_marking.h"
#include "viewer/colour_schemes.h"
#include "viewer/page_rendering.h"
#include "viewer/prompt_line.h"
#include "viewer/status_line.h"
#include "viewer/volumes.h"

namespace quire::search {

namespace {

constexpr uint8_t kEnter = 13, kEsc = 27;
constexpr int kColumns = 80;
// The keyboard is looked at and the progress rewritten on lines that are
// multiples of this, counted from the publication's first line.
constexpr uint32_t kPollEvery = 80;
constexpr uint32_t kFailurePauseMs = 1500;
constexpr uint8_t kProgressColumn = 13;
// The hit line is shown as this line of the text window when the text above allows.
constexpr uint16_t kHitWindowLine = 11;

// a-z to A-Z, every other byte as it is: the folding of UpperCase, as a table
// so that the comparison loop has no branches for it.
constexpr std::array<uint8_t, 256> kFold = [] {
  std::array<uint8_t, 256> fold{};
  for (int c = 0; c < 256; ++c) fold[c] = static_cast<uint8_t>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return fold;
}();

enum class Outcome { Hit, Miss, Interrupted };

// The scope question: "G", "L", Enter (the scope as it was) or Esc.
void AskScope(Reader& r) {
  SearchState& s = r.search;
  const uint8_t row = r.core.screenRows;
  r.m().Con().SetAttr(r.colours.promptAttr);
  screen::PlaceCursor(r, 1, row);
  viewer::WriteHere(r, String255(" <G>lobal or <L>ocal search? "));
  viewer::WriteHere(r, String255(s.globalSearch ? "G " : "L "));
  screen::PlaceCursor(r, static_cast<uint8_t>(screen::CursorColumn(r) - 2), row);
  screen::ShowCursor(r);
  uint8_t k = 0;
  for (;;) {
    k = screen::ReadKeyCode(r);
    if (r.keys.extendedKey) continue;
    k = kFold[k];
    if (k == kEnter || k == kEsc || k == 'G' || k == 'L') break;
  }
  if (k == kEsc) {
    r.core.lastPromptKey = kEsc;
  } else if (k != kEnter) {
    s.globalSearch = k == 'G';
  }
  screen::HideCursor(r);
  viewer::UseTextColour(r);
  viewer::DrawStatusLine(r);
  // The range is fixed now, also after Esc, so that a repeat keeps to it.
  if (s.globalSearch) {
    s.searchFirst = 1;
    s.searchLast = r.core.lineCount;
  } else {
    s.searchFirst = viewer::SectionStartLine(r);
    s.searchLast = viewer::SectionEndLine(r);
  }
  // A global search of a book of several volumes goes through all of them.
  if (viewer::MultiVolume(r)) {
    const uint32_t before = viewer::LinesBefore(r, r.volumes.shown);
    s.bookFirst = s.globalSearch ? 1 : before + s.searchFirst;
    s.bookLast = s.globalSearch ? r.volumes.bookLines : before + s.searchLast;
  }
}

// The text prompt and the scope question; false when the text prompt was cancelled.
bool AskFind(Reader& r) {
  SearchState& s = r.search;
  String255 answer;
  String255 initial;
  initial.Append(s.searchText);
  viewer::PromptLine(r, answer, String255("Text to find: "), initial);
  s.searchText.clear();
  s.searchText.Append(answer);
  if (r.core.lastPromptKey == kEsc) {
    viewer::DrawStatusLine(r);
    return false;
  }
  s.searchKey = s.searchText;
  for (std::size_t i = 0; i < s.searchKey.size(); ++i) s.searchKey[i] = kFold[s.searchKey[i]];
  AskScope(r);
  return true;
}

// The keyboard and progress step: false when Esc asks to stop. The figure is
// written before the look at the keyboard, where a terminal shows the screen,
// so that it is seen at once; after Esc the status line replaces it anyway.
bool PollAndShowProgress(Reader& r, uint32_t line, uint32_t first, uint32_t last) {
  String255 figure = viewer::NumberToText(ProgressPercent(line, first, last), 3);
  figure.Append('%');
  screen::WriteAt(r, kProgressColumn, r.core.screenRows, r.colours.promptAttr, figure);
  if (!r.m().Con().KeyPressed()) return true;
  uint8_t k = screen::ReadKeyCode(r);
  return r.keys.extendedKey || k != kEsc;
}

// One pass from `first` to the range's last line, one decoding per line and
// no allocation. `line` keeps the decoded text of the hit line.
Outcome SearchLines(Reader& r, uint32_t first, bool pollFirst, String255& line, Hit& hit) {
  const SearchState& s = r.search;
  uint32_t rangeFirst = 0, last = 0;
  SearchRange(r, rangeFirst, last);
  viewer::BookLines lines(r);
  for (uint32_t l = first; l <= last; ++l) {
    if (l % kPollEvery == 0 && (pollFirst || l != first) &&
        !PollAndShowProgress(r, l, rangeFirst, last))
      return Outcome::Interrupted;
    const uint16_t number = lines.At(l);
    publication::DecodeLine(r.pub, number, line, false);
    uint16_t p = FindFolded(line, s.searchKey);
    if (p > 0) {
      hit = {number, p, lines.Volume()};
      return Outcome::Hit;
    }
  }
  return Outcome::Miss;
}

// The first line to examine. A repeat begins after the last hit (line 1
// before any); it never begins before the range of the last find, which an
// earlier hit elsewhere would otherwise make it do.
uint32_t FirstLine(const Reader& r) {
  const SearchState& s = r.search;
  uint32_t first = 0, last = 0;
  SearchRange(r, first, last);
  if (!s.repeatSearch) return first;
  uint32_t lastFound = viewer::MultiVolume(r) ? s.bookLastFound : s.lastFound;
  uint32_t from = lastFound == 0 ? 1 : lastFound;
  return from < first ? first : from;
}

// A hit in another volume of a book: the view moves there, and the line is
// decoded again for the line kind that ShowHit reads.
void ShowFoundHit(Reader& r, const Hit& hit, String255& line) {
  if (hit.volume != r.volumes.shown) {
    viewer::ShowVolume(r, hit.volume);
    publication::DecodeLine(r.pub, hit.line, line, false);
  }
  ShowHit(r, hit, line);
}

}  // namespace

int HiddenWidth(const Reader& r, const String255& line) {
  // A drawing is shown from column 1 with nothing hidden; a text line after
  // the margin, without its "-C-" or "[X...]" prefix.
  if (r.pub.kind.isRunLine) return 0;
  int hidden = 0;
  if (line.size() >= 3 && line[0] == '-' && line[1] == 'C' && line[2] == '-') hidden = 3;
  return hidden + publication::HiddenPrefixWidth(line);
}

void ShowHit(Reader& r, const Hit& hit, const String255& line) {
  SearchState& s = r.search;
  const bool runLine = r.pub.kind.isRunLine;
  const int hidden = HiddenWidth(r, line);
  const int margin = runLine ? 0 : r.record().LeftMargin();
  s.lastFound = static_cast<uint16_t>(hit.line + 1);
  if (viewer::MultiVolume(r)) s.bookLastFound = viewer::BookLine(r, hit.volume, hit.line) + 1;
  r.nav.topLine =
      hit.line > kHitWindowLine - 1 ? static_cast<uint16_t>(hit.line - (kHitWindowLine - 1)) : 1;
  viewer::UpdateBlock(r);
  viewer::DrawPage(r);
  const uint8_t row = static_cast<uint8_t>(hit.line - r.nav.topLine + 2);
  // Columns as the text window places them (shifted by LeftColumn); cells off
  // the row are not written.
  const int start = hit.position + margin - hidden - r.nav.leftColumn;
  for (int i = 0; i < static_cast<int>(s.searchText.size()); ++i) {
    int column = start + i;
    if (column < 1 || column > kColumns) continue;
    auto k = static_cast<uint8_t>(column);
    uint8_t ch = screen::ReadCharAt(r, k, row);
    screen::WriteAt(r, k, row, s.highlightAttr, screen::CharString(ch, 1));
  }
}

uint16_t FindFolded(const String255& line, const String80& key) {
  const std::size_t n = line.size(), m = key.size();
  if (m == 0 || m > n) return 0;
  const uint8_t* text = line.data();
  const uint8_t* want = key.data();
  const uint8_t head = want[0];
  for (std::size_t i = 0; i + m <= n; ++i) {
    if (kFold[text[i]] != head) continue;
    std::size_t j = 1;
    while (j < m && kFold[text[i + j]] == want[j]) ++j;
    if (j == m) return static_cast<uint16_t>(i + 1);
  }
  return 0;
}

void SearchRange(const Reader& r, uint32_t& first, uint32_t& last) {
  const SearchState& s = r.search;
  const bool book = viewer::MultiVolume(r);
  first = book ? s.bookFirst : s.searchFirst;
  last = book ? s.bookLast : s.searchLast;
}

uint16_t ProgressPercent(uint32_t line, uint32_t first, uint32_t last) {
  if (line < first || last < first) return 0;
  // The quotient of an exact half can come out a hair below it; no other
  // share of the line counts of a book lies that close to a half.
  constexpr double kHalfAllowance = 1e-9;
  double share = static_cast<double>(line - first) / (last - first + 1.0) * 100.0;
  return static_cast<uint16_t>(std::floor(share + 0.5 + kHalfAllowance));
}

void TextSearch(Reader& r) {
  SearchState& s = r.search;
  r.core.lastPromptKey = 0;
  // A search covers the whole book: one being bound is bound to its end first.
  if (!viewer::CompleteBook(r)) return;
  if (!s.repeatSearch && !AskFind(r)) return;
  if (r.core.lastPromptKey != kEsc) {
    viewer::UpdateBlock(r);
    screen::WriteAt(r, 1, r.core.screenRows, r.colours.promptAttr,
                    std::string_view(" Searching (    ) "));
    String255 line;
    Hit hit;
    // A repeat goes to its first line without looking at the keyboard.
    switch (SearchLines(r, FirstLine(r), !s.repeatSearch, line, hit)) {
      case Outcome::Interrupted:
        viewer::DrawStatusLine(r);
        viewer::DrawPage(r);
        return;
      case Outcome::Hit:
        ShowFoundHit(r, hit, line);
        break;
      case Outcome::Miss:
        viewer::ClearStatusRow(r);
        ReportSearchFailure(r);
        r.m().Con().Delay(kFailurePauseMs);
        break;
    }
  }
  publication::ClearLineKind(r.pub);
  viewer::DrawStatusLine(r);
}

void ReportSearchFailure(Reader& r) {
  const SearchState& s = r.search;
  // By RepeatSearch, then by GlobalSearch.
  static constexpr std::array<std::array<std::string_view, 2>, 2> kMessages = {{
      {"- Local search unsuccessful -", "- Global search unsuccessful -"},
      {"- Repeat (local) search unsuccessful -", "- Repeat (global) search unsuccessful -"},
  }};
  screen::ShowMessage(r, 1, kColumns, r.core.screenRows, 14, 0,
                      String255(kMessages[s.repeatSearch][s.globalSearch]));
}

}  // namespace quire::search
