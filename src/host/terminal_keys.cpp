#include "host/terminal_keys.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>
#include <type_traits>

// term.h defines macros with common names (lines, columns, tab): it comes last and only here.
#include <term.h>

namespace quire::host {

namespace {

constexpr int kEscapeDelayMs = 25;

void Define(const std::string& sequence, int code) {
  define_key(sequence.c_str(), code);
}

// The xterm-style sequences with a modifier parameter m = 2..8, as tmux and
// xterm send them whatever TERM says; mapped to our own fixed codes, because
// ncurses numbers the terminfo names for them differently under each TERM.
void DefineModifiedSequences() {
  static constexpr char kFunction1To4[] = {'P', 'Q', 'R', 'S'};
  static constexpr int kFunctionNumbers[] = {15, 17, 18, 19, 20, 21, 23, 24};  // F5-F12
  static constexpr char kCursorFinals[] = {'A', 'B', 'C', 'D', 'H', 'F'};
  static constexpr char kCursorNumbers[] = {'2', '3', '5', '6'};
  for (int m = 2; m <= 8; ++m) {
    std::string mod = std::to_string(m);
    for (int i = 0; i < 4; ++i) Define("\x1b[1;" + mod + kFunction1To4[i], OwnKeyCode(m, i + 1));
    for (int i = 0; i < 8; ++i)
      Define("\x1b[" + std::to_string(kFunctionNumbers[i]) + ";" + mod + "~", OwnKeyCode(m, i + 5));
    for (char final : kCursorFinals) Define("\x1b[1;" + mod + final, OwnKeyCode(m, final));
    for (char number : kCursorNumbers)
      Define(std::string("\x1b[") + number + ";" + mod + "~", OwnKeyCode(m, number));
  }
}

// The unmodified keys in every form terminals send them: arrows before and
// after keypad transmit mode, Home and End as xterm, tmux and rxvt send them.
void DefinePlainSequences() {
  struct Plain {
    const char* sequence;
    int code;
  };
  static constexpr Plain kPlain[] = {
      {"\x1b[A", KEY_UP},      {"\x1bOA", KEY_UP},      {"\x1b[B", KEY_DOWN},
      {"\x1bOB", KEY_DOWN},    {"\x1b[C", KEY_RIGHT},   {"\x1bOC", KEY_RIGHT},
      {"\x1b[D", KEY_LEFT},    {"\x1bOD", KEY_LEFT},    {"\x1b[1~", KEY_HOME},
      {"\x1b[7~", KEY_HOME},   {"\x1b[H", KEY_HOME},    {"\x1bOH", KEY_HOME},
      {"\x1b[4~", KEY_END},    {"\x1b[8~", KEY_END},    {"\x1b[F", KEY_END},
      {"\x1bOF", KEY_END},     {"\x1b[2~", KEY_IC},     {"\x1b[3~", KEY_DC},
      {"\x1b[5~", KEY_PPAGE},  {"\x1b[6~", KEY_NPAGE},  {"\x1b[Z", KEY_BTAB},
      {"\x1bOP", KEY_F(1)},    {"\x1bOQ", KEY_F(2)},    {"\x1bOR", KEY_F(3)},
      {"\x1bOS", KEY_F(4)},    {"\x1b[11~", KEY_F(1)},  {"\x1b[12~", KEY_F(2)},
      {"\x1b[13~", KEY_F(3)},  {"\x1b[14~", KEY_F(4)},  {"\x1b[15~", KEY_F(5)},
      {"\x1b[17~", KEY_F(6)},  {"\x1b[18~", KEY_F(7)},  {"\x1b[19~", KEY_F(8)},
      {"\x1b[20~", KEY_F(9)},  {"\x1b[21~", KEY_F(10)}, {"\x1b[23~", KEY_F(11)},
      {"\x1b[24~", KEY_F(12)},
  };
  for (const Plain& p : kPlain) define_key(p.sequence, p.code);
}

// The numeric keypad in application mode, which keypad transmit mode turns on
// under tmux and xterm: the digits send what the PC's keypad sends without
// Num Lock (cursor keys), the rest the characters on their caps. Terminals
// whose terminfo lacks these (tmux-256color) would otherwise hand over
// ESC O M for keypad Enter, read as Alt-O and "M".
void DefineKeypadSequences() {
  struct Keypad {
    char final;
    int code;
  };
  static constexpr Keypad kKeypad[] = {
      {'M', KEY_ENTER},
      {'p', KEY_IC},
      {'q', KEY_C1},
      {'r', KEY_DOWN},
      {'s', KEY_C3},
      {'t', KEY_LEFT},
      {'u', KEY_B2},
      {'v', KEY_RIGHT},
      {'w', KEY_A1},
      {'x', KEY_UP},
      {'y', KEY_A3},
      {'n', KEY_DC},
      {'j', KeypadCharacterCode('*')},
      {'k', KeypadCharacterCode('+')},
      {'l', KeypadCharacterCode(',')},
      {'m', KeypadCharacterCode('-')},
      {'o', KeypadCharacterCode('/')},
      {'X', KeypadCharacterCode('=')},
  };
  for (const Keypad& k : kKeypad) Define(std::string("\x1bO") + k.final, k.code);
}

// What this terminal's own terminfo says the modified cursor keys send
// (kLFT5 and friends), given our codes too.
void DefineTerminfoModifiedKeys() {
  struct Name {
    const char* stem;
    int key;
  };
  static constexpr Name kNames[] = {{"kUP", 'A'},  {"kDN", 'B'},  {"kRIT", 'C'}, {"kLFT", 'D'},
                                    {"kHOM", 'H'}, {"kEND", 'F'}, {"kIC", '2'},  {"kDC", '3'},
                                    {"kPRV", '5'}, {"kNXT", '6'}};
  for (const Name& name : kNames)
    for (int m = 2; m <= 8; ++m) {
      std::string capability = name.stem + std::to_string(m);
      char* sequence = tigetstr(capability.c_str());
      if (sequence != nullptr && sequence != reinterpret_cast<char*>(-1))
        define_key(sequence, OwnKeyCode(m, name.key));
    }
}

// A character of the user's locale, read with that locale whatever the one
// the reader draws with.
int DecodeInLocale(locale_t locale, const uint8_t* bytes, std::size_t count, char32_t& character) {
  locale_t drawing = uselocale(locale);
  std::mbstate_t state{};
  wchar_t wide = 0;
  std::size_t length = std::mbrtowc(&wide, reinterpret_cast<const char*>(bytes), count, &state);
  uselocale(drawing);
  if (length == static_cast<std::size_t>(-2)) return 0;
  if (length == static_cast<std::size_t>(-1)) return -1;
  character = static_cast<char32_t>(wide);  // the C library's wide characters are Unicode
  return length == 0 ? 1 : static_cast<int>(length);
}

}  // namespace

CharacterDecoder LocaleCharacters() {
  locale_t locale = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(nullptr));
  if (locale == static_cast<locale_t>(nullptr)) return DecodeUtf8;
  std::string codeset = nl_langinfo_l(CODESET, locale);
  // The C locale knows no characters above ASCII; its terminals are UTF-8 as the picture is.
  if (codeset == "UTF-8" || codeset == "ANSI_X3.4-1968") {
    freelocale(locale);
    return DecodeUtf8;
  }
  std::shared_ptr<std::remove_pointer_t<locale_t>> owned(locale, freelocale);
  return [owned](const uint8_t* bytes, std::size_t count, char32_t& character) {
    return DecodeInLocale(owned.get(), bytes, count, character);
  };
}

void ConfigureKeyInput() {
  raw();   // Ctrl-C, Ctrl-S, Ctrl-Q, Ctrl-Z arrive as keys, not signals or flow control
  nonl();  // Enter arrives as 13, Ctrl-J as 10
  noecho();
  keypad(stdscr, TRUE);  // ncurses decodes the terminal's key sequences
  // All eight bits of every byte, even where the line's modes do not say 8 bits, but
  // without the meta-mode switch (smm) meta() sends: it would make xterm send Alt as
  // a set eighth bit, and endwin does not undo it.
  char* metaOn = meta_on;
  meta_on = nullptr;
  meta(stdscr, TRUE);
  meta_on = metaOn;
  set_escdelay(kEscapeDelayMs);  // a lone Esc without a visible lag
  DefineTerminfoModifiedKeys();
  DefineModifiedSequences();
  DefinePlainSequences();
  DefineKeypadSequences();
}

TerminalKeys::TerminalKeys() : decoder_(LocaleCharacters()) {}

bool TerminalKeys::ReadAvailable(std::vector<PcKey>& out, bool ready) {
  bool resized = false, waited = false;
  // Bytes known to be there are read at once; ncurses would look for them first.
  wtimeout(stdscr, ready ? -1 : 0);
  for (;;) {
    // Bytes, not wget_wch's characters: a byte that is no character must cost only
    // itself, and wget_wch takes the keys that came with it along.
    int result = wgetch(stdscr);
    if (result == ERR) {
      // The rest of a character is given as long as the rest of an Esc sequence.
      if (!decoder_.PartCharacter() || waited) break;
      waited = true;
      wtimeout(stdscr, kEscapeDelayMs);
      continue;
    }
    wtimeout(stdscr, 0);
    auto now = std::chrono::steady_clock::now();
    auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - last_).count();
    last_ = now;
    if (result == KEY_RESIZE) {
      resized = true;
      continue;
    }
    decoder_.Feed({result >= KEY_MIN, static_cast<uint32_t>(result)},
                  static_cast<uint32_t>(elapsed), out);
  }
  decoder_.Flush(out);
  return resized;
}

}  // namespace quire::host
