// Terminal bytes to PC keystrokes, read from a pipe exactly as from the
// terminal, under each TERM the reader meets inside tmux and xterm.
#include <gtest/gtest.h>
#include <unistd.h>
#ifdef __SANITIZE_ADDRESS__
#include <sanitizer/lsan_interface.h>
#endif

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "curses_fixture.h"
#include "host/key_decoder.h"
#include "host/terminal_keys.h"
#include "pc/machine.h"

namespace quire::host {
namespace {

constexpr uint16_t kBreak = 0xFFFF;  // stands for Ctrl-Break in the expected lists
constexpr uint16_t kBell = 0xFFFE;   // a typed character that rings the bell

// An empty key list means that the bytes must give no keystroke at all.
struct KeyCase {
  const char* name;
  std::string bytes;
  std::vector<uint16_t> keys;
};

// Keystrokes are compared as text so that a failure shows them in the hexadecimal form of the
// tables. Each takes four digits and a blank, which with the terminator is 6 of the buffer's 8
// bytes.
std::string Hex(const std::vector<uint16_t>& keys) {
  std::string s;
  char buffer[8];
  for (uint16_t key : keys) {
    std::snprintf(buffer, sizeof buffer, "%04X ", key);
    s += buffer;
  }
  return s;
}

std::vector<uint16_t> Codes(const std::vector<PcKey>& keys) {
  std::vector<uint16_t> codes;
  for (const PcKey& key : keys)
    codes.push_back(key.ctrlBreak ? kBreak : key.bell ? kBell : key.keystroke);
  return codes;
}

// What tmux, xterm and rxvt send for each key, and the BIOS keystroke the PC gives.
const std::vector<KeyCase>& Cases() {
  static const std::vector<KeyCase> cases = {
      {"F1", "\x1bOP", {0x3B00}},
      {"F1 linux form", "\x1b[11~", {0x3B00}},
      {"F5", "\x1b[15~", {0x3F00}},
      {"F10", "\x1b[21~", {0x4400}},
      {"F11", "\x1b[23~", {0x8500}},
      {"F12", "\x1b[24~", {0x8600}},
      {"Shift-F1", "\x1b[1;2P", {0x5400}},
      {"Shift-F3", "\x1b[1;2R", {0x5600}},
      {"Shift-F6", "\x1b[17;2~", {0x5900}},
      {"Shift-F10", "\x1b[21;2~", {0x5D00}},
      {"Shift-F11", "\x1b[23;2~", {0x8700}},
      {"Ctrl-F1", "\x1b[1;5P", {0x5E00}},
      {"Ctrl-F7", "\x1b[18;5~", {0x6400}},
      {"Ctrl-F10", "\x1b[21;5~", {0x6700}},
      {"Ctrl-F12", "\x1b[24;5~", {0x8A00}},
      {"Alt-F1", "\x1b[1;3P", {0x6800}},
      {"Alt-F2", "\x1b[1;3Q", {0x6900}},
      {"Alt-F4", "\x1b[1;3S", {0x6B00}},
      {"Alt-F6", "\x1b[17;3~", {0x6D00}},
      {"Alt-F8", "\x1b[19;3~", {0x6F00}},
      {"Alt-F9", "\x1b[20;3~", {0x7000}},
      {"Alt-F10", "\x1b[21;3~", {0x7100}},
      {"Alt-F12", "\x1b[24;3~", {0x8C00}},
      {"Ctrl-Alt-F1 takes Alt", "\x1b[1;7P", {0x6800}},
      {"Up, keypad mode", "\x1bOA", {0x4800}},
      {"Up, cursor mode", "\x1b[A", {0x4800}},
      {"Down", "\x1bOB", {0x5000}},
      {"Left", "\x1bOD", {0x4B00}},
      {"Right", "\x1bOC", {0x4D00}},
      {"Home, tmux", "\x1b[1~", {0x4700}},
      {"Home, xterm", "\x1bOH", {0x4700}},
      {"Home, CSI H", "\x1b[H", {0x4700}},
      {"Home, rxvt", "\x1b[7~", {0x4700}},
      {"End, tmux", "\x1b[4~", {0x4F00}},
      {"End, xterm", "\x1bOF", {0x4F00}},
      {"End, CSI F", "\x1b[F", {0x4F00}},
      {"End, rxvt", "\x1b[8~", {0x4F00}},
      {"PgUp", "\x1b[5~", {0x4900}},
      {"PgDn", "\x1b[6~", {0x5100}},
      {"Ins", "\x1b[2~", {0x5200}},
      {"Del", "\x1b[3~", {0x5300}},
      {"Ctrl-Left", "\x1b[1;5D", {0x7300}},
      {"Ctrl-Right", "\x1b[1;5C", {0x7400}},
      {"Ctrl-Up", "\x1b[1;5A", {0x8D00}},
      {"Ctrl-PgUp", "\x1b[5;5~", {0x8400}},
      {"Ctrl-PgDn", "\x1b[6;5~", {0x7600}},
      {"Ctrl-Home", "\x1b[1;5H", {0x7700}},
      {"Ctrl-End", "\x1b[1;5F", {0x7500}},
      {"Shift-Up is Up", "\x1b[1;2A", {0x4800}},
      {"Alt-Up", "\x1b[1;3A", {0x9800}},
      {"Alt-Right as Esc prefix", "\x1b\x1b[C", {0x9D00}},
      {"Shift-Tab", "\x1b[Z", {0x0F00}},
      {"Alt-c",
       "\x1b"
       "c",
       {0x2E00}},
      {"Alt-C",
       "\x1b"
       "C",
       {0x2E00}},
      {"Alt-x", "\x1bx", {0x2D00}},
      {"Alt-1",
       "\x1b"
       "1",
       {0x7800}},
      {"Alt-2",
       "\x1b"
       "2",
       {0x7900}},
      {"Alt-0",
       "\x1b"
       "0",
       {0x8100}},
      {"Esc alone", "\x1b", {0x011B}},
      {"Esc Esc", "\x1b\x1b", {0x011B, 0x011B}},
      {"Enter", "\r", {0x1C0D}},
      {"Backspace as DEL", "\x7f", {0x0E08}},
      {"Backspace as BS", "\x08", {0x0E08}},
      {"Tab", "\t", {0x0F09}},
      {"Ctrl-A", "\x01", {0x1E01}},
      {"Ctrl-L", "\x0c", {0x260C}},
      {"Ctrl-Q", "\x11", {0x1011}},
      {"Ctrl-S", "\x13", {0x1F13}},
      {"Ctrl-Z", "\x1a", {0x2C1A}},
      {"Ctrl-C is Ctrl-Break", "\x03", {kBreak}},
      {"a", "a", {0x1E61}},
      {"A", "A", {0x1E41}},
      {"q", "q", {0x1071}},
      {"digit 1", "1", {0x0231}},
      {"blank", " ", {0x3920}},
      {"plus", "+", {0x0D2B}},
      {"minus", "-", {0x0C2D}},
      {"box corner as code page 437", "\xe2\x94\x8c", {0x00DA}},
      {"plus-minus as code page 437", "\xc2\xb1", {0x00F1}},
      // From U+00C0 on, each character is also Meta with the key 80h below it: the
      // Alt key in the scan byte, beside the code page 437 code or the bell (7).
      {"e acute, or Meta-i", "\xc3\xa9", {0x1782}},
      {"capital E acute, or Meta-I", "\xc3\x89", {0x1790}},
      {"u circumflex, or Meta-{", "\xc3\xbb", {0x1A96}},
      {"a tilde, or Meta-c: no code page 437 form", "\xc3\xa3", {0x2E07}},
      {"capital A tilde, or Meta-C", "\xc3\x83", {0x2E07}},
      {"capital A grave, or Meta-@", "\xc3\x80", {0x0307}},
      {"y diaeresis, or Meta-DEL: Alt-Backspace", "\xc3\xbf", {0x0E98}},
      {"Esc and e acute is e acute", "\x1b\xc3\xa9", {0x1782}},
      {"a character code page 437 lacks rings the bell", "\xe2\x82\xac", {kBell}},
      {"a four-byte character it lacks, then a blank", "\xf0\x9f\x98\x80 ", {kBell, 0x3920}},
      {"the glyph of a control code is no key", "\xe2\x99\xaa\xe2\x98\xba", {kBell, kBell}},
      // A byte that starts no character costs itself only; from A0h up it is the
      // 8-bit meta form of Alt with the key of its low seven bits.
      {"f8 then blanks: Alt-x and three blanks", "\xf8   ", {0x2D00, 0x3920, 0x3920, 0x3920}},
      {"Latin-1 e acute then blanks: Alt-i and four blanks",
       "\xe9    ",
       {0x1700, 0x3920, 0x3920, 0x3920, 0x3920}},
      {"8-bit meta Alt-c", "\xe3", {0x2E00}},
      {"8-bit meta Alt-C", "\xc3", {0x2E00}},
      {"8-bit meta Alt-1", "\xb1", {0x7800}},
      {"8-bit meta Alt-x then x", "\xf8x", {0x2D00, 0x2D78}},
      {"a C1 byte is dropped, the blank after it kept", "\x85 ", {0x3920}},
      {"an overlong form is no character", "\xc0\x80 ", {0x0300, 0x3920}},
      {"a surrogate is no character", "\xed\xa0\x80", {0x3200, 0x3920}},
      {"keys in a row", "a\x1bOPb\x1b[6~", {0x1E61, 0x3B00, 0x3062, 0x5100}},
      // The numeric keypad in application mode: digits as without Num Lock,
      // the others as the characters on their caps; none of them an Alt key.
      {"keypad Enter", "\x1bOM", {0x1C0D}},
      {"keypad plus", "\x1bOk", {0x0D2B}},
      {"keypad minus", "\x1bOm", {0x0C2D}},
      {"keypad star", "\x1bOj", {0x092A}},
      {"keypad slash", "\x1bOo", {0x352F}},
      {"keypad 8 is Up", "\x1bOx", {0x4800}},
      {"keypad 2 is Down", "\x1bOr", {0x5000}},
      {"keypad 4 is Left", "\x1bOt", {0x4B00}},
      {"keypad 6 is Right", "\x1bOv", {0x4D00}},
      {"keypad 7 is Home", "\x1bOw", {0x4700}},
      {"keypad 1 is End", "\x1bOq", {0x4F00}},
      {"keypad 9 is PgUp", "\x1bOy", {0x4900}},
      {"keypad 3 is PgDn", "\x1bOs", {0x5100}},
      {"keypad 0 is Ins", "\x1bOp", {0x5200}},
      {"keypad point is Del", "\x1bOn", {0x5300}},
      {"keypad 5 gives nothing", "\x1bOu", {}},
  };
  return cases;
}

// Each case typed in turn under `term`, read as the reader reads the terminal.
void ExpectKeysUnder(const char* term, const std::vector<KeyCase>& cases) {
  testing::CursesOnPipe curses(term);
  ASSERT_TRUE(curses.Ok()) << "no terminfo entry for " << term;
  TerminalKeys keys(curses.InputFd(), TerminalDescription::Current());
  for (const KeyCase& c : cases) {
    curses.Type(c.bytes);
    std::vector<PcKey> out;
    keys.ReadAvailable(out);
    EXPECT_EQ(Hex(Codes(out)), Hex(c.keys))
        << c.name << " " << ::testing::PrintToString(c.bytes) << " under TERM=" << term;
  }
}

// The PC/AT keystrokes of F1 to F12: plain, with Shift, with Ctrl, with Alt.
struct FunctionKeyCodes {
  uint16_t plain, shift, ctrl, alt;
};
constexpr FunctionKeyCodes kFunctionKeys[12] = {
    {0x3B00, 0x5400, 0x5E00, 0x6800}, {0x3C00, 0x5500, 0x5F00, 0x6900},
    {0x3D00, 0x5600, 0x6000, 0x6A00}, {0x3E00, 0x5700, 0x6100, 0x6B00},
    {0x3F00, 0x5800, 0x6200, 0x6C00}, {0x4000, 0x5900, 0x6300, 0x6D00},
    {0x4100, 0x5A00, 0x6400, 0x6E00}, {0x4200, 0x5B00, 0x6500, 0x6F00},
    {0x4300, 0x5C00, 0x6600, 0x7000}, {0x4400, 0x5D00, 0x6700, 0x7100},
    {0x8500, 0x8700, 0x8900, 0x8B00}, {0x8600, 0x8800, 0x8A00, 0x8C00},
};

// Every function key and its Shift, Ctrl and Alt forms as xterm sends them
// (SS3 P-S and CSI n ~, with ;m for the modifier), Alt also as Esc and the key.
std::vector<KeyCase> XtermFunctionKeys() {
  static const char* kNumbers[] = {"", "", "", "", "15", "17", "18", "19", "20", "21", "23", "24"};
  std::vector<KeyCase> cases;
  for (int n = 0; n < 12; ++n) {
    auto form = [&](int m) {
      std::string number = kNumbers[n];
      if (number.empty())
        return m == 1 ? std::string("\x1bO") + "PQRS"[n]
                      : "\x1b[1;" + std::to_string(m) + "PQRS"[n];
      return "\x1b[" + number + (m == 1 ? "" : ";" + std::to_string(m)) + "~";
    };
    const FunctionKeyCodes& k = kFunctionKeys[n];
    cases.push_back({"plain", form(1), {k.plain}});
    cases.push_back({"Shift", form(2), {k.shift}});
    cases.push_back({"Ctrl", form(5), {k.ctrl}});
    cases.push_back({"Alt", form(3), {k.alt}});
    cases.push_back({"Alt as Esc prefix", "\x1b" + form(1), {k.alt}});
  }
  return cases;
}

// The same as rxvt-unicode sends them: CSI n ~ plain, Shift-Fn as F(n+10)
// (Shift-F1 and Shift-F2 are then F11 and F12), Shift-F11 and -F12 with $,
// Ctrl with ^, Alt as Esc and the key.
std::vector<KeyCase> RxvtFunctionKeys() {
  static const char* kNumbers[] = {"11", "12", "13", "14", "15", "17",
                                   "18", "19", "20", "21", "23", "24"};
  static const char* kShifted[] = {"23~", "24~", "25~", "26~", "28~", "29~",
                                   "31~", "32~", "33~", "34~", "23$", "24$"};
  std::vector<KeyCase> cases;
  for (int n = 0; n < 12; ++n) {
    const FunctionKeyCodes& k = kFunctionKeys[n];
    const std::string plain = std::string("\x1b[") + kNumbers[n] + "~";
    cases.push_back({"plain", plain, {k.plain}});
    cases.push_back({"Shift",
                     std::string("\x1b[") + kShifted[n],
                     {n < 2 ? kFunctionKeys[n + 10].plain : k.shift}});
    cases.push_back({"Ctrl", std::string("\x1b[") + kNumbers[n] + "^", {k.ctrl}});
    cases.push_back({"Alt", "\x1b" + plain, {k.alt}});
  }
  return cases;
}

class KeyDecoding : public ::testing::TestWithParam<const char*> {};

TEST_P(KeyDecoding, EveryKeyUnderThisTerm) {
  ExpectKeysUnder(GetParam(), Cases());
  ExpectKeysUnder(GetParam(), XtermFunctionKeys());
}

// The terminals that send xterm's forms: xterm itself, and screen, tmux and
// st, which send them whatever terminal is outside.
INSTANTIATE_TEST_SUITE_P(Terms, KeyDecoding,
                         ::testing::Values("tmux-256color", "xterm-256color", "xterm",
                                           "screen-256color", "screen", "st-256color"),
                         testing::TermName());

// The terminals with conventions of their own: what each sends for every
// function key and its Shift, Ctrl and Alt forms, and for the cursor block,
// and the PC key it stands for as the terminal's description and conventions
// say. Where two keys send the same bytes the table says which one is read.
TEST(KeyDecoding, EachTerminalsOwnFormsUnderItsTerm) {
  struct TermCases {
    const char* term;
    std::vector<KeyCase> cases;
  };
  // rxvt-unicode: F1-F12 as CSI 11-24 ~; Shift-Fn sends F(n+10), so Shift-F1
  // and Shift-F2 are F11 and F12; Shift-F11/F12 with $; Ctrl with ^, Ctrl-Shift
  // as Ctrl; Alt as Esc and the key.
  std::vector<KeyCase> rxvt = {
      {"F1", "\x1b[11~", {0x3B00}},
      {"F4", "\x1b[14~", {0x3E00}},
      {"F5", "\x1b[15~", {0x3F00}},
      {"F10", "\x1b[21~", {0x4400}},
      {"F11", "\x1b[23~", {0x8500}},
      {"F12", "\x1b[24~", {0x8600}},
      {"Shift-F1 is F11", "\x1b[23~", {0x8500}},
      {"Shift-F2 is F12", "\x1b[24~", {0x8600}},
      {"Shift-F3", "\x1b[25~", {0x5600}},
      {"Shift-F4", "\x1b[26~", {0x5700}},
      {"Shift-F5", "\x1b[28~", {0x5800}},
      {"Shift-F6", "\x1b[29~", {0x5900}},
      {"Shift-F7", "\x1b[31~", {0x5A00}},
      {"Shift-F8", "\x1b[32~", {0x5B00}},
      {"Shift-F9", "\x1b[33~", {0x5C00}},
      {"Shift-F10", "\x1b[34~", {0x5D00}},
      {"Shift-F11", "\x1b[23$", {0x8700}},
      {"Shift-F12", "\x1b[24$", {0x8800}},
      {"Ctrl-F1", "\x1b[11^", {0x5E00}},
      {"Ctrl-F3", "\x1b[13^", {0x6000}},
      {"Ctrl-F5", "\x1b[15^", {0x6200}},
      {"Ctrl-F7", "\x1b[18^", {0x6400}},
      {"Ctrl-F10", "\x1b[21^", {0x6700}},
      {"Ctrl-F11", "\x1b[23^", {0x8900}},
      {"Ctrl-F12", "\x1b[24^", {0x8A00}},
      {"Ctrl-Shift-F3 as Ctrl-F3", "\x1b[25^", {0x6000}},
      {"Ctrl-Shift-F12 as Ctrl-F12", "\x1b[24@", {0x8A00}},
      {"Alt-F1", "\x1b\x1b[11~", {0x6800}},
      {"Alt-F10", "\x1b\x1b[21~", {0x7100}},
      {"Alt-F12", "\x1b\x1b[24~", {0x8C00}},
      {"Home", "\x1b[7~", {0x4700}},
      {"End", "\x1b[8~", {0x4F00}},
      {"Ins", "\x1b[2~", {0x5200}},
      {"Del", "\x1b[3~", {0x5300}},
      {"PgUp", "\x1b[5~", {0x4900}},
      {"PgDn", "\x1b[6~", {0x5100}},
      {"Up", "\x1b[A", {0x4800}},
      {"Shift-Up is Up", "\x1b[a", {0x4800}},
      {"Shift-Left is Left", "\x1b[d", {0x4B00}},
      {"Ctrl-Up", "\x1bOa", {0x8D00}},
      {"Ctrl-Down", "\x1bOb", {0x9100}},
      {"Ctrl-Right", "\x1bOc", {0x7400}},
      {"Ctrl-Left", "\x1bOd", {0x7300}},
      {"Ctrl-Home", "\x1b[7^", {0x7700}},
      {"Ctrl-End", "\x1b[8^", {0x7500}},
      {"Ctrl-PgUp", "\x1b[5^", {0x8400}},
      {"Ctrl-PgDn", "\x1b[6^", {0x7600}},
      {"Ctrl-Ins", "\x1b[2^", {0x9200}},
      {"Ctrl-Del", "\x1b[3^", {0x9300}},
      {"Alt-Up", "\x1b\x1b[A", {0x9800}},
      {"Shift-Tab", "\x1b[Z", {0x0F00}},
      {"Alt-c",
       "\x1b"
       "c",
       {0x2E00}},
      {"Ctrl-Y is Ctrl-Y", "\x19", {0x1519}},
  };
  // The Linux console: F1-F5 as CSI [ A-E, Shift-F1 to Shift-F8 as its F13-F20.
  std::vector<KeyCase> linux = {
      {"F1", "\x1b[[A", {0x3B00}},        {"F5", "\x1b[[E", {0x3F00}},
      {"F6", "\x1b[17~", {0x4000}},       {"F10", "\x1b[21~", {0x4400}},
      {"F11", "\x1b[23~", {0x8500}},      {"F12", "\x1b[24~", {0x8600}},
      {"Shift-F1", "\x1b[25~", {0x5400}}, {"Shift-F2", "\x1b[26~", {0x5500}},
      {"Shift-F3", "\x1b[28~", {0x5600}}, {"Shift-F5", "\x1b[31~", {0x5800}},
      {"Shift-F8", "\x1b[34~", {0x5B00}}, {"Home", "\x1b[1~", {0x4700}},
      {"End", "\x1b[4~", {0x4F00}},       {"Ins", "\x1b[2~", {0x5200}},
      {"Del", "\x1b[3~", {0x5300}},       {"PgUp", "\x1b[5~", {0x4900}},
      {"PgDn", "\x1b[6~", {0x5100}},      {"Up", "\x1b[A", {0x4800}},
      {"Left", "\x1b[D", {0x4B00}},       {"Alt-x", "\x1bx", {0x2D00}},
      {"Backspace", "\x7f", {0x0E08}},
  };
  // xterm's VT220 keyboard (TERM=vt220): F1-F4 as SS3 P-S, F5 on, Shift-Fn
  // sends F(n+10): Shift-F1 and Shift-F2 are F11 and F12.
  std::vector<KeyCase> vt220 = {
      {"F1", "\x1bOP", {0x3B00}},
      {"F4", "\x1bOS", {0x3E00}},
      {"F5", "\x1b[15~", {0x3F00}},
      {"F6", "\x1b[17~", {0x4000}},
      {"F10", "\x1b[21~", {0x4400}},
      {"F11", "\x1b[23~", {0x8500}},
      {"Shift-F1 is F11", "\x1b[23~", {0x8500}},
      {"Shift-F3", "\x1b[25~", {0x5600}},
      {"Shift-F5", "\x1b[28~", {0x5800}},
      {"Shift-F10", "\x1b[34~", {0x5D00}},
      {"Up", "\x1b[A", {0x4800}},
      {"Up, keypad mode", "\x1bOA", {0x4800}},
      {"Home (Find)", "\x1b[1~", {0x4700}},
      {"End (Select)", "\x1b[4~", {0x4F00}},
      {"PgDn", "\x1b[6~", {0x5100}},
      {"Alt-c",
       "\x1b"
       "c",
       {0x2E00}},
  };
  // st: xterm's forms, and its wheel as Ctrl-Y (up) and Ctrl-E (down).
  std::vector<KeyCase> st = {
      {"Home", "\x1b[1~", {0x4700}},        {"Shift-F1", "\x1b[1;2P", {0x5400}},
      {"Ctrl-F10", "\x1b[21;5~", {0x6700}}, {"the wheel up", "\x19", {0x4800}},
      {"the wheel down", "\x05", {0x5000}},
  };
  const TermCases terms[] = {
      {"rxvt-unicode-256color", rxvt}, {"linux", linux}, {"vt220", vt220}, {"st-256color", st}};
  for (const TermCases& t : terms) ExpectKeysUnder(t.term, t.cases);
  ExpectKeysUnder("rxvt-unicode-256color", RxvtFunctionKeys());
}

// The decoder on its own: whether an Esc was Alt is decided by the time to the next input.
TEST(KeyDecoder, EscFollowedQuicklyIsAltSlowlyIsEsc) {
  // Elapsed time is handed to the decoder as a number, so the cases need no real waiting and the
  // edge of the window can be hit exactly.
  struct TimedCase {
    const char* name;
    std::vector<std::pair<TermInput, uint32_t>> inputs;  // input, milliseconds after the previous
    bool flush;
    std::vector<uint16_t> keys;
  };
  // The flag tells a curses key code from a plain byte. Key codes are octal in curses, so 0403 is
  // 259.
  const TermInput esc{false, 27}, x{false, 'x'}, up{true, 0403 /* KEY_UP */}, ctrlC{false, 3};
  // The window includes its last millisecond: at kAltWindowMs the pair is still Alt-x, one later
  // it is Esc and then x. An Esc followed by another Esc never becomes an Alt key, and Ctrl-C
  // swallows the Esc held before it, so that the break comes through alone.
  const std::vector<TimedCase> cases = {
      {"Esc then x at once is Alt-x", {{esc, 0}, {x, 0}}, false, {0x2D00}},
      {"Esc then x at the window's edge is Alt-x", {{esc, 0}, {x, kAltWindowMs}}, false, {0x2D00}},
      {"Esc then x later is Esc, x", {{esc, 0}, {x, kAltWindowMs + 1}}, false, {0x011B, 0x2D78}},
      {"Esc and nothing more is Esc", {{esc, 0}}, true, {0x011B}},
      {"Esc held is not yet a key", {{esc, 0}}, false, {}},
      {"Esc then Up at once is Alt-Up", {{esc, 0}, {up, 0}}, false, {0x9800}},
      {"Esc then Ctrl-C still breaks", {{esc, 0}, {ctrlC, 0}}, false, {kBreak}},
      {"Esc Esc Esc at once", {{esc, 0}, {esc, 0}, {esc, 0}}, true, {0x011B, 0x011B, 0x011B}},
      {"an unknown key code gives nothing", {{TermInput{true, 0x777}, 0}}, true, {}},
  };
  for (const TimedCase& c : cases) {
    // A fresh decoder for each case, since some cases end with an Esc still held.
    KeyDecoder decoder;
    std::vector<PcKey> out;
    for (const auto& [input, elapsed] : c.inputs) decoder.Feed(input, elapsed, out);
    // Stands for input having run dry: a held Esc can no longer become Alt and comes out as
    // itself. The case without a flush shows that nothing comes out before that.
    if (c.flush) decoder.Flush(out);
    EXPECT_EQ(Hex(Codes(out)), Hex(c.keys)) << c.name;
  }
}

// Bytes become characters as the locale's encoding says: UTF-8 by default, any
// other through the decoder given (here Latin-1, one byte a character).
TEST(KeyDecoder, BytesBecomeCharactersAsTheEncodingSays) {
  const CharacterDecoder latin1 = [](const uint8_t* bytes, std::size_t, char32_t& c) {
    c = bytes[0];
    return 1;
  };
  struct EncodingCase {
    const char* name;
    bool utf8;
    std::string bytes;
    std::vector<uint16_t> keys;
  };
  const EncodingCase cases[] = {
      {"UTF-8 e acute", true, "\xc3\xa9", {0x1782}},
      {"UTF-8 lead byte alone", true, "\xc3|", {0x2E00}},
      {"UTF-8 lead byte then a blank", true, "\xe9 ", {0x1700, 0x3920}},
      {"Latin-1 e acute then a blank", false, "\xe9 ", {0x1782, 0x3920}},
      {"Latin-1 a tilde: Meta-c beside the bell", false, "\xe3", {0x2E07}},
      {"Latin-1 plus-minus", false, "\xb1", {0x00F1}},
      {"Latin-1 capital E acute", false, "\xc9", {0x1790}},
  };
  for (const EncodingCase& c : cases) {
    KeyDecoder decoder = c.utf8 ? KeyDecoder() : KeyDecoder(latin1);
    std::vector<PcKey> out;
    // "|" ends a read: what is waiting is decoded as it stands.
    for (char byte : c.bytes) {
      if (byte == '|') {
        EXPECT_TRUE(decoder.Holding()) << c.name;
        decoder.Flush(out);
        continue;
      }
      decoder.Feed({false, static_cast<uint8_t>(byte)}, 0, out);
    }
    decoder.Flush(out);
    EXPECT_EQ(Hex(Codes(out)), Hex(c.keys)) << c.name;
  }
}

// What the reader takes for a character typed with Meta (pc::TypedWithMeta) is
// each character from U+00C0 on, carrying the Alt key that Esc and the key 80h
// below it give; no keystroke of any other character is taken so.
TEST(KeyDecoder, OnlyTheMetaCharactersCarryAnAltKey) {
  auto decode = [](std::vector<TermInput> inputs) {
    KeyDecoder decoder;
    std::vector<PcKey> out;
    for (TermInput input : inputs) decoder.Feed(input, 0, out);
    decoder.Flush(out);
    return out;
  };
  auto utf8 = [](char32_t c) {
    if (c < 0x80) return std::vector<TermInput>{{false, c}};
    if (c < 0x800)
      return std::vector<TermInput>{{false, 0xC0 | c >> 6}, {false, 0x80 | (c & 0x3F)}};
    return std::vector<TermInput>{
        {false, 0xE0 | c >> 12}, {false, 0x80 | (c >> 6 & 0x3F)}, {false, 0x80 | (c & 0x3F)}};
  };
  for (char32_t c = 0; c < 0x2600; ++c) {
    if (c == 3 || c == 27 || (c >= 0x80 && c < 0xA0)) continue;  // Ctrl-Break, Esc, C1 controls
    std::vector<PcKey> keys = decode(utf8(c));
    SCOPED_TRACE(static_cast<uint32_t>(c));
    ASSERT_EQ(keys.size(), 1u);
    if (keys[0].bell) continue;
    const uint16_t keystroke = keys[0].keystroke;
    if (c < kFirstMetaCharacter || c > 0xFF) {
      EXPECT_FALSE(pc::TypedWithMeta(keystroke)) << Hex({keystroke});
      continue;
    }
    ASSERT_TRUE(pc::TypedWithMeta(keystroke)) << Hex({keystroke});
    std::vector<PcKey> alt = decode({{false, 27}, {false, c - 0x80}});
    ASSERT_EQ(alt.size(), 1u);
    EXPECT_EQ(keystroke >> 8, alt[0].keystroke >> 8) << "the Alt key of Esc and the key";
    EXPECT_NE(keystroke & 0xFF, 0) << "a character, not an extended key";
  }
}

// The user's locale chooses the encoding: a Latin-1 locale (built for the test)
// reads E9h as e acute; the C locale and UTF-8 locales read UTF-8.
TEST(LocaleCharacters, TheUsersLocaleChoosesTheEncoding) {
  auto dir = std::filesystem::temp_directory_path() / ("quire-locale-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  // The quotes keep a temporary path with blanks in one piece for the shell.
  std::string build = "localedef -i en_US -f ISO-8859-1 '" + (dir / "en_US.ISO-8859-1").string() +
                      "' >/dev/null 2>&1";
  if (std::system(build.c_str()) != 0) {
    // Skipping leaves the test at once, so the directory has to be removed before it.
    std::filesystem::remove_all(dir);
    GTEST_SKIP() << "localedef cannot build a Latin-1 locale here";
  }
  const char* savedAll = std::getenv("LC_ALL");
  // The value is copied because the setenv calls below may invalidate the pointer from getenv.
  // After them the pointer serves only to tell whether the variable was set.
  std::string saved = savedAll ? savedAll : "";
  // LOCPATH makes the C library look for locales in this directory, where the one just built lies.
  setenv("LOCPATH", dir.c_str(), 1);
  struct LocaleCase {
    const char* locale;
    std::string bytes;
    char32_t character;
  };
  // The C locale names no encoding of its own beyond ASCII, yet C3h A9h must come out as one
  // character there, just as under C.UTF-8.
  const LocaleCase cases[] = {
      {"en_US.ISO-8859-1", "\xe9", U'\u00e9'},
      {"en_US.ISO-8859-1", "\xc3", U'\u00c3'},
      {"C", "\xc3\xa9", U'\u00e9'},
      {"C.UTF-8", "\xc3\xa9", U'\u00e9'},
  };
  for (const LocaleCase& c : cases) {
    // LC_ALL overrides LC_CTYPE and LANG, so the settings of whoever runs the test have no
    // influence. It has to be set before the decoder is made.
    setenv("LC_ALL", c.locale, 1);
#ifdef __SANITIZE_ADDRESS__
    // The C library keeps a few bytes of LOCPATH for good when it opens a locale.
    __lsan::ScopedDisabler libraryKeepsLocalePath;
#endif
    CharacterDecoder decode = LocaleCharacters();
    char32_t character = 0;
    // The count must cover the whole input: 1 byte for Latin-1, 2 for e acute in UTF-8. A decoder
    // for the wrong encoding would already differ here.
    EXPECT_EQ(decode(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size(), character),
              static_cast<int>(c.bytes.size()))
        << c.locale;
    EXPECT_EQ(static_cast<uint32_t>(character), static_cast<uint32_t>(c.character)) << c.locale;
  }
  // A variable that was unset is removed again, not left empty, so later tests in this process
  // find LC_ALL as it was.
  if (savedAll) {
    setenv("LC_ALL", saved.c_str(), 1);
  } else {
    unsetenv("LC_ALL");
  }
  unsetenv("LOCPATH");
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace quire::host
