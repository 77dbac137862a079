/*
 * Drives the keyboard reader and the line editor with scripted keys on a simulated PC. Press
 * queues the keys first; the function under test then takes them one at a time, and the tests look
 * at the returned text, the exit key, the screen cells and the cursor. State that outlives a call,
 * such as the insert mode and the extended-key flag, lives in the reader object of the Screen
 * fixture. A script without a closing key makes the machine throw OutOfKeys, which some tests use
 * to look at the screen in the middle of editing.
 */
#include "screen/keyboard.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

#include "base/program_end.h"
#include "screen_fixture.h"
#include "support/screen_assertions.h"

namespace quire::screen {
namespace {

using pc::Adapter;
using testing::Screen;
using testing::Video;

// One scripted key: a character code, or the scan code of an extended key;
// `scan` the scan byte that comes with a character.
struct K {
  bool extended;
  uint8_t code;
  // Stays 0 for keys made by Ch, so these carry no hint of the physical key; Meta fills it in.
  uint8_t scan = 0;
};
constexpr K Ch(uint8_t c) {
  return {false, c};
}
constexpr K Ext(uint8_t scan) {
  return {true, scan};
}
// A character typed with Meta, as the host gives it: the Alt key's scan code
// beside the character's code page 437 code, or beside the bell where it has none.
constexpr K Meta(uint8_t altScan, uint8_t c) {
  return {false, c, altScan};
}
constexpr K kEnter = Ch(13), kEsc = Ch(27), kBackspace = Ch(8);
constexpr K kHome = Ext(scan::kHome), kEnd = Ext(scan::kEnd), kLeft = Ext(scan::kLeft),
            kRight = Ext(scan::kRight), kUp = Ext(scan::kUp), kDown = Ext(scan::kDown),
            kDel = Ext(scan::kDel), kIns = Ext(scan::kIns);

// Only queues the keys, so it has to run before the call that reads them.
void Press(pc::SimulatedMachine& m, const std::vector<K>& keys) {
  for (const K& k : keys) {
    if (k.extended) {
      m.ExtendedKey(k.code);
    } else {
      m.Script({pc::Keystroke(k.scan, k.code)});
    }
  }
}

std::vector<K> Typed(const std::string& text) {
  std::vector<K> keys;
  // The cast keeps characters above 127 at their code page value where char is signed.
  for (char c : text) keys.push_back(Ch(static_cast<uint8_t>(c)));
  return keys;
}

// Lets a table row add a closing key to typed text.
std::vector<K> operator+(std::vector<K> a, const std::vector<K>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// --- ReadKeyCode ---------------------------------------------------------------------

TEST(ReadKeyCode, GivesCharacterOrScanCodeWithTheFlag) {
  // The bell code 7 has two meanings, told apart by the scan byte. With 22h, the G key, it is a
  // real Ctrl-G and stays 7; with 2Eh, the C key, it stands for a character the code page lacks
  // and is read as Alt-C.
  struct Case {
    const char* name;
    K key;
    uint8_t code;
    bool extended;
  } cases[] = {
      {"F1", Ext(0x3B), 59, true},
      {"a", Ch('a'), 97, false},
      {"Ctrl-A", Ch(1), 1, false},
      {"PgDn", Ext(0x51), 0x51, true},
      {"code page 437", Ch(0xE1), 0xE1, false},
      {"Alt-C", Ext(0x2E), 0x2E, true},
      {"a letter with its key's scan code", Meta(0x1E, 'a'), 'a', false},
      {"Ctrl-G, the bell with its own key", Meta(0x22, 7), 7, false},
      // Where no text is typed, a character typed with Meta is its Alt key.
      {"e acute typed with Meta is Alt-I", Meta(0x17, 0x82), 0x17, true},
      {"a tilde typed with Meta is Alt-C", Meta(0x2E, 7), 0x2E, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    Press(s.machine, {c.key});
    int idleBefore = s.machine.Pc().IdleCount();
    // Set to the opposite of the expected value, so the check passes only if ReadKeyCode writes
    // the flag in both cases.
    s.r.keys.extendedKey = !c.extended;
    EXPECT_EQ(ReadKeyCode(s.r), c.code);
    EXPECT_EQ(s.r.keys.extendedKey, c.extended);
    EXPECT_EQ(s.machine.Pc().IdleCount() - idleBefore, 1) << "one idle call before the first test";
    EXPECT_EQ(s.machine.KeysLeft(), 0u);
  }
}

TEST(ReadKeyCode, IdlesBeforeEveryTestOfEachKey) {
  Screen s;
  Press(s.machine, {Ch('x'), Ext(scan::kF10), Ch('y')});
  s.machine.Script({pc::Keystroke(0, 'z'), false, 500});  // arrives while the reader idles
  int idleBefore = s.machine.Pc().IdleCount();
  std::string codes;
  for (int i = 0; i < 4; ++i) {
    uint8_t code = ReadKeyCode(s.r);
    // Writes each key as e or c with its code, so one comparison covers order, kind and value: F10
    // gives e68 for scan code 44h.
    codes += (s.r.keys.extendedKey ? "e" : "c") + std::to_string(code) + " ";
  }
  EXPECT_EQ(codes, "c120 e68 c121 c122 ");
  // The late key takes no second idle call, as it arrives during the one made before its test.
  EXPECT_EQ(s.machine.Pc().IdleCount() - idleBefore, 4);
}

TEST(ReadKeyCode, CtrlBreakEndsTheProgramWithCode255) {
  Screen s;
  s.machine.CtrlBreak();
  try {
    ReadKeyCode(s.r);
    // Reached only when ReadKeyCode returns normally; ending the program is an exception here,
    // which carries the exit code.
    FAIL() << "Ctrl-Break did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, kBreakExitCode);
  }
}

// --- UpperKey, UpperCase and InitKeyboard ----------------------------------------------

// The key loops' upper-casing: scan codes of extended keys are treated alike.
TEST(UpperKey, RaisesOnlyTheCodesOfLetters) {
  EXPECT_EQ(UpperKey('q'), 'Q');
  // 74h is the letter t, but it can also be the scan code of an extended key. UpperKey sees just
  // the number, so callers get 54h either way.
  EXPECT_EQ(UpperKey(0x74), 0x54);
  // 7Bh and 60h are the codes right after z and right before a, so they catch a range that is one
  // too wide.
  EXPECT_EQ(UpperKey(0x7B), 0x7B);
  EXPECT_EQ(UpperKey(0x60), 0x60);
}

TEST(UpperCase, RaisesOnlyAsciiLetters) {
  struct Case {
    std::string in, out;
  } cases[] = {
      {"", ""},
      {"abc xyz", "ABC XYZ"},
      {"`az{", "`AZ{"},
      {"ABC @[", "ABC @["},
      {"\x81\xE1\x84\xA4z", "\x81\xE1\x84\xA4Z"},
      {std::string("a\0b", 3), std::string("A\0B", 3)},
  };
  for (const Case& c : cases) {
    // The strings carry their length, so a zero byte in the middle is an ordinary character; the
    // last row would be cut to one letter otherwise. Accented characters above 127 stay as they
    // are.
    String255 upper = UpperCase(String255(c.in));
    EXPECT_EQ(upper.size(), c.in.size());
    EXPECT_EQ(std::string(upper.view()), c.out) << c.in;
  }
}

TEST(InitKeyboard, SetsMonoModeAndTheConsoleRetraceOption) {
  struct Case {
    const char* name;
    pc::VideoConfig config;
    bool monoMode, retrace;
  } cases[] = {
      {"VGA colour", Video(Adapter::Vga, true, 3), false, true},
      {"VGA mono", Video(Adapter::Vga, false, 7), true, true},
      {"MCGA", Video(Adapter::Mcga, true, 3), false, true},
      {"EGA", Video(Adapter::Ega, true, 3), false, true},
      {"EGA mode 7", Video(Adapter::Ega, false, 7), true, true},
      {"CGA", Video(Adapter::Cga, true, 3), false, false},
      {"CGA mode 2", Video(Adapter::Cga, true, 2), false, false},
      {"MDA", Video(Adapter::Mda, false, 7), true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(c.config);
    // Both settings start as the opposite of what is expected, so a value that InitKeyboard fails
    // to set is noticed. Mono mode goes with mode 7, while the retrace option is on for EGA, MCGA
    // and VGA and off for CGA and MDA.
    s.machine.Pc().Con().SetRetraceOption(!c.retrace);
    s.r.keys.monoMode = !c.monoMode;
    InitKeyboard(s.r);
    EXPECT_EQ(s.r.keys.monoMode, c.monoMode);
    EXPECT_EQ(s.machine.Pc().Con().RetraceOption(), c.retrace);
  }
}

// --- The key loop of the editor --------------------------------------------------------

struct EditCase {
  // One editing session: the starting text and mode, the keys, and the state expected after the
  // last key. That last key must be the one that ends the editor, since a session that needs more
  // keys runs out of script.
  const char* name;
  uint16_t width;
  std::string initial;
  bool insertMode;
  std::vector<K> keys;
  std::string text;
  uint8_t exitKey;
  bool extended;
  int cursorColumn;  // the field starts in column 7
};

// GoogleTest finds this function by the argument's type and uses it to print a parameter, so a
// failure shows the row's name instead of raw bytes.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr bool kInsert = true, kOverwrite = false;

// The cursor column is 7 plus the position in the text: behind "abc" it is 10. In a full field of
// width 5 it stops on the last cell, 7 + 4 = 11. The rows ended by Esc expect column 27 because
// the initial text is written again with blanks up to the field's width, which leaves the cursor
// at 7 + 20. A text longer than the field is kept whole, and its cursor may stand past the field,
// as in the row that expects 13.
const EditCase kEditCases[] = {
    {"a typed first key replaces the text",
     20,
     "abc",
     kInsert,
     {Ch('x'), kEnter},
     "x",
     13,
     false,
     8},
    {"Enter at once keeps the text", 20, "abc", kInsert, {kEnter}, "abc", 13, false, 10},
    {"Left then a letter inserts",
     20,
     "abc",
     kInsert,
     {kLeft, Ch('x'), kEnter},
     "abxc",
     13,
     false,
     10},
    {"Backspace removes the last letter",
     20,
     "abc",
     kInsert,
     {kBackspace, kEnter},
     "ab",
     13,
     false,
     9},
    {"Backspace in the middle",
     20,
     "abcd",
     kInsert,
     {kLeft, kLeft, kBackspace, kEnter},
     "acd",
     13,
     false,
     8},
    {"Backspace at the start does nothing",
     20,
     "abc",
     kInsert,
     {kHome, kBackspace, kEnter},
     "abc",
     13,
     false,
     7},
    {"Home and Del remove the first letter",
     20,
     "abc",
     kInsert,
     {kHome, kDel, kEnter},
     "bc",
     13,
     false,
     7},
    {"Del after the text does nothing", 20, "abc", kInsert, {kDel, kEnter}, "abc", 13, false, 10},
    {"Esc gives back the initial text",
     20,
     "abc",
     kInsert,
     {Ch('x'), Ch('y'), kLeft, kBackspace, kEsc},
     "abc",
     27,
     false,
     27},
    {"Esc after Del", 20, "abc", kOverwrite, {kHome, kDel, kDel, kEsc}, "abc", 27, false, 27},
    {"Up ends with the edited text", 20, "abc", kInsert, {kBackspace, kUp}, "ab", 72, true, 9},
    {"Down ends with the edited text", 20, "abc", kInsert, {kLeft, kDown}, "abc", 80, true, 9},
    {"Left and Right never end",
     20,
     "abc",
     kInsert,
     {kLeft, kRight, kLeft, kLeft, kRight, kEnter},
     "abc",
     13,
     false,
     9},
    {"Right stops after the text",
     20,
     "ab",
     kInsert,
     {kHome, kRight, kRight, kRight, Ch('x'), kEnter},
     "abx",
     13,
     false,
     10},
    {"Right stops on the last cell",
     5,
     "abcd",
     kInsert,
     {kHome, kRight, kRight, kRight, kRight, kRight, kEnter},
     "abcd",
     13,
     false,
     11},
    {"End after a shorter text",
     20,
     "abc",
     kInsert,
     {kHome, kEnd, Ch('x'), kEnter},
     "abcx",
     13,
     false,
     11},
    {"End on a full field stands on the last letter",
     5,
     "abcde",
     kInsert,
     {kHome, kEnd, kEnter},
     "abcde",
     13,
     false,
     11},
    {"End on a full field, then overwrite",
     5,
     "abcde",
     kOverwrite,
     {kHome, kEnd, Ch('x'), kEnter},
     "abcdx",
     13,
     false,
     11},
    {"width 5, insert: the sixth letter is dropped", 5, "", kInsert,
     Typed("abcdef") + std::vector<K>{kEnter}, "abcde", 13, false, 11},
    {"width 5, overwrite: the fifth cell takes each further letter", 5, "", kOverwrite,
     Typed("abcdefg") + std::vector<K>{kEnter}, "abcdg", 13, false, 11},
    {"control codes and 127 change nothing",
     20,
     "abc",
     kInsert,
     {Ch(9), Ch(1), Ch(127), Ch(7), Ch(31), Ch(8 + 16), kEnter},
     "abc",
     13,
     false,
     10},
    {"~ and the code page's characters above 127 are typed",
     20,
     "",
     kInsert,
     {Ch(126), Ch(0x82), Ch(0x96), Ch(0xE1), Ch(0xFF), kEnter},
     "~\x82\x96\xE1\xFF",
     13,
     false,
     12},
    {"a character above 127 as the first key replaces the text",
     20,
     "abc",
     kOverwrite,
     {Ch(0x82), kEnter},
     "\x82",
     13,
     false,
     8},
    {"an ignored first key ends the replacing",
     20,
     "abc",
     kInsert,
     {Ch(9), Ch('x'), kEnter},
     "abcx",
     13,
     false,
     11},
    {"an editing first key keeps the text",
     20,
     "abc",
     kInsert,
     {kHome, Ch('x'), kEnter},
     "xabc",
     13,
     false,
     8},
    {"extended keys are never typed",
     20,
     "abc",
     kInsert,
     {Ext(0x3B), Ext(0x41), Ext(0x7A), kEnter},
     "abc",
     13,
     false,
     10},
    {"blank and } are typed", 20, "", kInsert, {Ch(' '), Ch('}'), kEnter}, " }", 13, false, 9},
    {"Ins switches to overwrite",
     20,
     "",
     kInsert,
     {kIns, Ch('a'), Ch('b'), kHome, Ch('x'), kEnter},
     "xb",
     13,
     false,
     8},
    {"Ins switches to insert",
     20,
     "ab",
     kOverwrite,
     {kIns, kHome, Ch('x'), kEnter},
     "xab",
     13,
     false,
     8},
    {"a long initial text: the first letter replaces it",
     5,
     "abcdefg",
     kInsert,
     {Ch('x'), kEnter},
     "x",
     13,
     false,
     8},
    {"a long initial text: letters after the field are dropped",
     5,
     "abcdefg",
     kOverwrite,
     {kLeft, Ch('x'), kEnter},
     "abcdefg",
     13,
     false,
     13},
    {"a full field drops inserted letters",
     5,
     "abcde",
     kInsert,
     {kHome, Ch('x'), kEnter},
     "abcde",
     13,
     false,
     7},
    {"a full field takes overwritten letters after Home",
     5,
     "abcde",
     kOverwrite,
     {kHome, Ch('x'), kEnter},
     "xbcde",
     13,
     false,
     8},
    {"a full field takes an overwritten letter after Left",
     5,
     "abcde",
     kOverwrite,
     {kLeft, Ch('x'), kEnter},
     "abcdx",
     13,
     false,
     11},
    {"insert at the last cell keeps the cursor there",
     5,
     "abcd",
     kInsert,
     {kEnd, Ch('x'), Ch('y'), kEnter},
     "abcdx",
     13,
     false,
     11},
    {"insert before the last cell moves on",
     5,
     "abc",
     kInsert,
     {kLeft, Ch('x'), Ch('y'), Ch('z'), kEnter},
     "abxyc",
     13,
     false,
     11},
};

class EditFieldTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditFieldTest, EditsTheText) {
  const EditCase& c = GetParam();
  Screen s;
  s.r.keys.insertMode = c.insertMode;
  // The whole session is queued before EditField starts, as the call does not return until a key
  // ends it.
  Press(s.machine, c.keys);
  uint8_t exitKey = 0;
  String255 text = EditField(s.r, 7, 25, c.width, String255(c.initial), exitKey);
  EXPECT_EQ(std::string(text.view()), c.text);
  EXPECT_EQ(exitKey, c.exitKey);
  EXPECT_EQ(s.r.keys.extendedKey, c.extended);
  EXPECT_EQ(s.machine.KeysLeft(), 0u) << "the loop ended on the last key";
  // The screen shows the text cut or padded to the field: "abcdefg" at width 5 shows "abcde", and
  // "x" at width 20 is followed by 19 blanks.
  std::string field = c.text.substr(0, c.width);
  field.resize(c.width, ' ');
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 25, 7, c.width), field);
  EXPECT_EQ(s.machine.Pc().Con().WhereX(), c.cursorColumn);
  EXPECT_EQ(s.machine.Pc().Con().WhereY(), 25);
}

INSTANTIATE_TEST_SUITE_P(Keys, EditFieldTest, ::testing::ValuesIn(kEditCases),
                         [](const ::testing::TestParamInfo<EditCase>& info) {
                           // GoogleTest does not allow blanks or punctuation in the names of
                           // parameterised tests, so only letters and digits are kept. Row names
                           // must still differ after that, or the suite does not register
                           // properly.
                           std::string name;
                           for (const char* p = info.param.name; *p; ++p)
                             if (std::isalnum(static_cast<unsigned char>(*p))) name += *p;
                           return name;
                         });

// A character typed with Meta is the character in a prompt; one the code page
// lacks sounds the bell and is not taken, not even as the first key.
TEST(EditField, TakesCharactersTypedWithMetaAndRingsForOneTheCodePageLacks) {
  // A refused character does not count as the first key: after the tilde, x still replaces "abc",
  // and the two tildes ring twice. This differs from an ignored control code, which ends the
  // replacing. Ctrl-G has the same code 7 but comes with its own key, so it does not ring.
  struct Case {
    const char* name;
    std::vector<K> keys;
    std::string text;
    int bells;
  } cases[] = {
      {"e acute and u circumflex", {Meta(0x17, 0x82), Meta(0x1A, 0x96), kEnter}, "\x82\x96", 0},
      {"a tilde first: the initial text stays", {Meta(0x2E, 7), kEnter}, "abc", 1},
      {"a tilde, then a letter replaces", {Meta(0x2E, 7), Ch('x'), Meta(0x2E, 7), kEnter}, "x", 2},
      {"Ctrl-G is a key the editor ignores", {Meta(0x22, 7), kEnter}, "abc", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    Press(s.machine, c.keys);
    uint8_t exitKey = 0;
    String255 text = EditField(s.r, 7, 25, 10, String255("abc"), exitKey);
    EXPECT_EQ(std::string(text.view()), c.text);
    EXPECT_EQ(exitKey, 13);
    EXPECT_EQ(s.machine.Bells(), c.bells);
    std::string field = c.text;
    field.resize(10, ' ');
    EXPECT_EQ(quire::testing::RowSlice(s.machine, 25, 7, 10), field);
  }
}

// The PC's cursor stays the editor's underline in both modes; the machine is
// told of overwrite mode while the editor waits for a key, for a host that
// shows it in the cursor's style, and no longer once the editing has ended.
TEST(EditField, OverwriteModeIsShownBesideTheUnderline) {
  struct Case {
    const char* name;
    bool insertMode;
    std::vector<K> keys;
    bool overwrites;
  } cases[] = {
      {"insert mode", true, {Ch('a')}, false},
      {"after Ins", true, {Ch('a'), kIns}, true},
      {"typing in overwrite mode", true, {kIns, Ch('b')}, true},
      {"after Ins twice", true, {kIns, kIns}, false},
      {"a prompt that starts in overwrite mode", false, {}, true},
      {"after Ins there", false, {kIns}, false},
      {"after Enter", false, {Ch('a'), kEnter}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s;
    s.r.keys.insertMode = c.insertMode;
    Press(s.machine, c.keys);
    uint8_t exitKey = 0;
    // Most rows have no closing key, so the editor is stopped by OutOfKeys while it waits for the
    // next one. The checks below then see the machine as it is during editing. The Enter row
    // returns normally and must find overwrite mode no longer shown.
    try {
      EditField(s.r, 7, 25, 10, String255(), exitKey);
    } catch (const pc::SimulatedMachine::OutOfKeys&) {
    }
    EXPECT_EQ(s.machine.Pc().EditorOverwrites(), c.overwrites);
    EXPECT_EQ(s.machine.Pc().Video().State().cursorStart, 6);
    EXPECT_EQ(s.machine.Pc().Video().State().cursorEnd, 7);
    EXPECT_FALSE(s.machine.Pc().Video().CursorHidden());
  }
}

// --- EditLine ----------------------------------------------------------------------------

TEST(EditLine, ShowsPromptAndFieldInTheirColoursWhileEditing) {
  // The prompt keeps the background of the console attribute and gets a bright white foreground,
  // without the blink bit: A4h becomes 20h + 0Fh = 2Fh, and F1h becomes 70h + 0Fh = 7Fh. The field
  // has its own colours, 1Fh in colour and 70h in monochrome.
  struct Case {
    const char* name;
    pc::VideoConfig config;
    uint8_t consoleAttr, promptAttr, fieldAttr, cursorTop, cursorBottom;
  } cases[] = {
      {"colour", Video(Adapter::Vga, true, 3), 0xA4, 0x2F, 0x1F, 6, 7},
      {"colour, blink bit cleared", Video(Adapter::Vga, true, 3), 0xF1, 0x7F, 0x1F, 6, 7},
      {"monochrome", Video(Adapter::Mda, false, 7), 0x07, 0x0F, 0x70, 12, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Screen s(c.config);
    s.machine.Pc().Con().SetAttr(c.consoleAttr);
    // With no Enter in the script, EditLine is left by the exception and its editing colours stay
    // on the screen to be checked.
    Press(s.machine, {Ch('x')});
    String255 text("ab");
    uint8_t exitKey = 0;
    EXPECT_THROW(EditLine(s.r, 3, 10, 8, String255("Name: "), text, exitKey),
                 pc::SimulatedMachine::OutOfKeys);
    EXPECT_EQ(quire::testing::RowSlice(s.machine, 10, 3, 15), "Name: x        ");
    // The prompt's six characters fill columns 3 to 8, and the field of width 8 fills 9 to 16.
    // Column 17 must keep the screen's own attribute.
    for (int column = 3; column <= 8; ++column)
      EXPECT_EQ(s.machine.AttrAt(column, 10), c.promptAttr);
    for (int column = 9; column <= 16; ++column)
      EXPECT_EQ(s.machine.AttrAt(column, 10), c.fieldAttr);
    EXPECT_EQ(s.machine.AttrAt(17, 10), 0x07);
    EXPECT_EQ(s.machine.Pc().Video().State().cursorStart, c.cursorTop);
    EXPECT_EQ(s.machine.Pc().Video().State().cursorEnd, c.cursorBottom);
    // The typed x replaced "ab", so the cursor stands one cell into the field that starts at
    // column 9.
    EXPECT_EQ(s.machine.Pc().Con().WhereX(), 10);
  }
}

TEST(EditLine, RedrawsPromptAndTextInTheCallersAttribute) {
  Screen s;
  s.machine.Pc().Con().SetAttr(0x4E);
  Press(s.machine, {Ch('x'), Ch('y'), kEnter});
  String255 text("abc");
  uint8_t exitKey = 0;
  EditLine(s.r, 3, 10, 8, String255("Name: "), text, exitKey);
  EXPECT_EQ(std::string(text.view()), "xy");
  EXPECT_EQ(exitKey, 13);
  // The slice starts two columns before the prompt and ends one after the field, so writing
  // outside columns 3 to 16 would show.
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 10, 1, 17), "  Name: xy       ");
  // Once editing ends, prompt and field alike go back to the attribute the caller had set, which
  // is itself left unchanged.
  for (int column = 3; column <= 16; ++column)
    EXPECT_EQ(s.machine.AttrAt(column, 10), 0x4E) << column;
  EXPECT_EQ(s.machine.AttrAt(2, 10), 0x07);
  EXPECT_EQ(s.machine.AttrAt(17, 10), 0x07);
  EXPECT_EQ(s.machine.Pc().Con().Attr(), 0x4E);
  // The redraw pads the text to the field's width, so the cursor ends behind the field at 3 + 6 +
  // 8 = 17, not behind "xy".
  EXPECT_EQ(s.machine.Pc().Con().WhereX(), 17);
  EXPECT_EQ(s.machine.Pc().Con().WhereY(), 10);
}

TEST(EditLine, ALongerTextIsRedrawnWithoutBlanks) {
  Screen s;
  s.machine.Pc().Con().SetAttr(0x30);
  Press(s.machine, {kUp});
  // Ten letters in a field of eight. The redraw writes all of them, in columns 4 to 13, though the
  // field ends at 11, so a caller with a long text must expect cells to the right of the field to
  // be overwritten.
  String255 text("abcdefghij");
  uint8_t exitKey = 0;
  EditLine(s.r, 1, 5, 8, String255("P: "), text, exitKey);
  EXPECT_EQ(exitKey, 72);
  // The flag is what tells the Up key, scan code 72, from a typed H, which has the same code.
  EXPECT_TRUE(s.r.keys.extendedKey);
  EXPECT_EQ(std::string(text.view()), "abcdefghij");
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 5, 1, 14), "P: abcdefghij ");
  EXPECT_EQ(s.machine.AttrAt(13, 5), 0x30);
  EXPECT_EQ(s.machine.AttrAt(14, 5), 0x07);
  EXPECT_EQ(s.machine.Pc().Con().WhereX(), 14);
}

TEST(EditLine, InsertModeCarriesIntoTheNextPrompt) {
  Screen s;
  ASSERT_TRUE(s.r.keys.insertMode);
  uint8_t exitKey = 0;
  String255 first("abc");
  // Ins turns insert mode off, and Enter ends the prompt without turning it on again.
  Press(s.machine, {kIns, kEnter});
  EditLine(s.r, 1, 25, 10, String255("A: "), first, exitKey);
  EXPECT_FALSE(s.r.keys.insertMode);

  String255 second("abc");
  // Overwrite mode is still on from the first prompt, so x takes the place of a; inserting would
  // give "xabc".
  Press(s.machine, {kHome, Ch('x'), kEnter});
  EditLine(s.r, 1, 25, 10, String255("B: "), second, exitKey);
  EXPECT_EQ(std::string(second.view()), "xbc");

  String255 third("abc");
  // A second Ins switches back before x is typed, so this time the letter is inserted and the mode
  // stays on afterwards.
  Press(s.machine, {kIns, kHome, Ch('x'), kEnter});
  EditLine(s.r, 1, 25, 10, String255("C: "), third, exitKey);
  EXPECT_EQ(std::string(third.view()), "xabc");
  EXPECT_TRUE(s.r.keys.insertMode);
}

TEST(EditLine, CtrlBreakEndsTheProgram) {
  Screen s;
  // A letter is queued ahead of Ctrl-Break, so the break comes in the middle of an edit and must
  // still get through the editor as ProgramEnd.
  Press(s.machine, {Ch('a')});
  s.machine.CtrlBreak();
  String255 text;
  uint8_t exitKey = 0;
  try {
    EditLine(s.r, 1, 25, 10, String255("Find: "), text, exitKey);
    FAIL() << "Ctrl-Break did not end the program";
  } catch (const ProgramEnd& end) {
    EXPECT_EQ(end.exitCode, kBreakExitCode);
  }
}

TEST(ConsoleWriteAt, WritesInConsoleAttrAndLeavesTheCursorBehind) {
  Screen s;
  s.machine.Pc().Con().SetAttr(0x5A);
  ConsoleWriteAt(s.r, 20, 3, String255("here"));
  EXPECT_EQ(quire::testing::RowSlice(s.machine, 3, 20, 4), "here");
  // Column 23 holds the last letter, so the attribute is checked at the far end of the text.
  EXPECT_EQ(s.machine.AttrAt(23, 3), 0x5A);
  EXPECT_EQ(s.machine.Pc().Con().WhereX(), 24);
  EXPECT_EQ(s.machine.Pc().Con().WhereY(), 3);
}

}  // namespace
}  // namespace quire::screen
