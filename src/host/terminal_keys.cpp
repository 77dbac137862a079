#include "host/terminal_keys.h"

#include <curses.h>
#include <langinfo.h>
#include <locale.h>
#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <iterator>
#include <memory>
#include <string>
#include <type_traits>

#include "host/terminfo_string.h"

namespace quire::host {

namespace {

constexpr std::size_t kReadChunk = 256;

using Definer = std::function<void(std::string_view, int)>;

// The xterm-style sequences with a modifier parameter m = 2..8, as tmux and
// xterm send them whatever TERM says; mapped to our own fixed codes, because
// ncurses numbers the terminfo names for them differently under each TERM.
void DefineModifiedSequences(const Definer& define) {
  static constexpr char kFunction1To4[] = {'P', 'Q', 'R', 'S'};
  static constexpr const char* kFunctionNumbers[] = {"15", "17", "18", "19",
                                                     "20", "21", "23", "24"};  // F5-F12
  static constexpr char kCursorFinals[] = {'A', 'B', 'C', 'D', 'H', 'F'};
  static constexpr char kCursorNumbers[] = {'2', '3', '5', '6'};
  // ESC [ number ; m final: short enough for a string kept without an allocation.
  auto put = [&](std::string_view number, int m, char final, int code) {
    std::string sequence = "\x1b[";
    sequence += number;
    sequence += ';';
    sequence += static_cast<char>('0' + m);
    sequence += final;
    define(sequence, code);
  };
  for (int m = 2; m <= 8; ++m) {
    for (int i = 0; i < 4; ++i) put("1", m, kFunction1To4[i], OwnKeyCode(m, i + 1));
    for (int i = 0; i < 8; ++i) put(kFunctionNumbers[i], m, '~', OwnKeyCode(m, i + 5));
    for (char final : kCursorFinals) put("1", m, final, OwnKeyCode(m, final));
    for (char number : kCursorNumbers)
      put(std::string_view(&number, 1), m, '~', OwnKeyCode(m, number));
  }
}

// The unmodified keys in every form terminals send them: arrows before and
// after keypad transmit mode, Home and End as xterm, tmux and rxvt send them.
void DefinePlainSequences(const Definer& define) {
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
  for (const Plain& p : kPlain) define(p.sequence, p.code);
}

// The numeric keypad in application mode, which keypad transmit mode turns on
// under tmux and xterm: the digits send what the PC's keypad sends without
// Num Lock (cursor keys), the rest the characters on their caps. Terminals
// whose terminfo lacks these (tmux-256color) would otherwise hand over
// ESC O M for keypad Enter, read as Alt-O and "M".
void DefineKeypadSequences(const Definer& define) {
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
  char sequence[] = "\x1bO?";
  for (const Keypad& k : kKeypad) {
    sequence[2] = k.final;
    define(std::string_view(sequence, 3), k.code);
  }
}

bool NameStarts(const std::string& name, const char* prefix) {
  return name.compare(0, std::strlen(prefix), prefix) == 0;
}

// Terminals that number their function keys as the VT220 does, where F11 to
// F20 are keys of their own and a PC keyboard's Shift-F1 to Shift-F10 send
// them: rxvt, and xterm's VT220 keyboard that the vt220 descriptions stand
// for. Their F13 (kf13, CSI 25 ~) is Shift-F3, not the Shift-F1 of the other
// terminals' numbering. Shift-F1 and Shift-F2 send what F11 and F12 send:
// they are read as F11 and F12.
bool NumbersAsTheVt220(const std::string& name) {
  for (const char* prefix : {"rxvt", "vt220", "vt320", "vt420", "vt520"})
    if (NameStarts(name, prefix)) return true;
  return false;
}

// The numbers of F1 to F12 in the VT220's CSI n ~ (F1 to F5 have none of
// their own there, rxvt takes 11 to 15), and of F13 to F20 = Shift-F3 to Shift-F10.
constexpr const char* kVt220Numbers[] = {"11", "12", "13", "14", "15", "17",
                                         "18", "19", "20", "21", "23", "24"};
constexpr const char* kVt220Shifted[] = {"25", "26", "28", "29", "31", "32", "33", "34"};

void DefineVt220FunctionKeys(const Definer& define) {
  constexpr int kShift = 2;  // xterm's modifier parameter
  for (int i = 0; i < 8; ++i)
    define(std::string("\x1b[") + kVt220Shifted[i] + "~", OwnKeyCode(kShift, i + 3));
}

// rxvt goes on: Shift-F11 and Shift-F12 with $; Ctrl-F1 to Ctrl-F12 with ^;
// Ctrl-Shift-F3 to -F10 as its F13 to F20 with ^, -F11 and -F12 with @ (read
// as Ctrl: the PC has no Ctrl-Shift form of them); Ctrl-Shift-F1 and -F2 are
// Ctrl-F11 and Ctrl-F12. Alt is Esc and the key.
void DefineRxvtFunctionKeys(const Definer& define) {
  constexpr int kShift = 2, kCtrl = 5, kCtrlShift = 6;
  define("\x1b[23$", OwnKeyCode(kShift, 11));
  define("\x1b[24$", OwnKeyCode(kShift, 12));
  for (int i = 0; i < 12; ++i)
    define(std::string("\x1b[") + kVt220Numbers[i] + "^", OwnKeyCode(kCtrl, i + 1));
  for (int i = 0; i < 8; ++i)
    define(std::string("\x1b[") + kVt220Shifted[i] + "^", OwnKeyCode(kCtrlShift, i + 3));
  define("\x1b[23@", OwnKeyCode(kCtrlShift, 11));
  define("\x1b[24@", OwnKeyCode(kCtrlShift, 12));
}

// rxvt's modified cursor keys, which its description names in part or not at
// all: Shift with $ or a lower-case final, Ctrl with ^ or SS3 and a lower-case final.
void DefineRxvtCursorKeys(const Definer& define) {
  constexpr int kShift = 2, kCtrl = 5;
  struct Rxvt {
    const char* sequence;
    int modifier, key;
  };
  static constexpr Rxvt kRxvt[] = {
      {"\x1b[a", kShift, 'A'},  {"\x1b[b", kShift, 'B'},  {"\x1b[c", kShift, 'C'},
      {"\x1b[d", kShift, 'D'},  {"\x1bOa", kCtrl, 'A'},   {"\x1bOb", kCtrl, 'B'},
      {"\x1bOc", kCtrl, 'C'},   {"\x1bOd", kCtrl, 'D'},   {"\x1b[7$", kShift, 'H'},
      {"\x1b[8$", kShift, 'F'}, {"\x1b[3$", kShift, '3'}, {"\x1b[7^", kCtrl, 'H'},
      {"\x1b[8^", kCtrl, 'F'},  {"\x1b[2^", kCtrl, '2'},  {"\x1b[3^", kCtrl, '3'},
      {"\x1b[5^", kCtrl, '5'},  {"\x1b[6^", kCtrl, '6'},
  };
  for (const Rxvt& key : kRxvt) define(key.sequence, OwnKeyCode(key.modifier, key.key));
}

// st's default configuration sends Ctrl-Y for the wheel turned up and Ctrl-E
// for it turned down, on either screen: under st the wheel scrolls the text
// (both keys do nothing else in the reader).
bool SendsTheWheelAsControlKeys(const std::string& name) {
  return name == "st" || NameStarts(name, "st-") || NameStarts(name, "stterm");
}

// The terminal's own conventions where they differ from xterm's.
void DefineTerminalConventions(const TerminalDescription& description, const Definer& define) {
  const std::string& name = description.Name();
  if (NumbersAsTheVt220(name)) DefineVt220FunctionKeys(define);
  if (NameStarts(name, "rxvt")) {
    DefineRxvtFunctionKeys(define);
    DefineRxvtCursorKeys(define);
  }
  if (SendsTheWheelAsControlKeys(name)) {
    define("\x19", KEY_UP);
    define("\x05", KEY_DOWN);
  }
}

// What this terminal's own terminfo says the modified cursor keys send
// (kLFT5 and friends), given our codes too.
void DefineTerminfoModifiedKeys(const TerminalDescription& description, const Definer& define) {
  struct Name {
    const char* stem;
    int key;
  };
  static constexpr Name kNames[] = {{"kUP", 'A'},  {"kDN", 'B'},  {"kRIT", 'C'}, {"kLFT", 'D'},
                                    {"kHOM", 'H'}, {"kEND", 'F'}, {"kIC", '2'},  {"kDC", '3'},
                                    {"kPRV", '5'}, {"kNXT", '6'}};
  constexpr int kStems = static_cast<int>(std::size(kNames));
  // One pass over the extended names: looking up each of the seventy would search them all.
  const char* found[kStems][7] = {};
  for (const TerminalDescription::Key& extended : description.ExtendedStrings()) {
    const std::string& name = extended.name;
    std::size_t length = name.size();
    if (length < 3 || name[0] != 'k' || name[length - 1] < '2' || name[length - 1] > '8') continue;
    for (int i = 0; i < kStems; ++i)
      if (std::strlen(kNames[i].stem) == length - 1 &&
          name.compare(0, length - 1, kNames[i].stem) == 0)
        found[i][name[length - 1] - '2'] = extended.sequence.c_str();
  }
  for (int i = 0; i < kStems; ++i)
    for (int m = 2; m <= 8; ++m)
      if (HasCapability(found[i][m - 2])) define(found[i][m - 2], OwnKeyCode(m, kNames[i].key));
}

// The keys of the description as a curses reader in keypad mode knows them:
// the standard ones with the curses codes, then the extended ones named k...
// that clash with none before them, numbered after KEY_MAX as there.
void AddDescribedKeys(const TerminalDescription& description, KeySequences& sequences) {
  for (const TerminalDescription::Key& key : description.StandardKeys())
    sequences.Add(key.sequence, key.code);
  for (const TerminalDescription::Key& key : description.ExtendedStrings())
    if (key.name[0] == 'k' && sequences.Defined(key.sequence) == 0)
      sequences.Add(key.sequence, key.code);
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

termios ReaderModes(const termios& found) {
  termios modes = found;
  modes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ISIG | IEXTEN | ECHO | ECHONL);
  modes.c_iflag &= ~static_cast<tcflag_t>(IXON | BRKINT | PARMRK | ICRNL | INLCR | IGNCR);
  modes.c_oflag &= ~static_cast<tcflag_t>(ONLCR);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  return modes;
}

void ForEachKeyDefinition(const TerminalDescription& description,
                          const std::function<void(std::string_view, int)>& define) {
  DefineTerminfoModifiedKeys(description, define);
  DefineModifiedSequences(define);
  DefinePlainSequences(define);
  DefineKeypadSequences(define);
  DefineTerminalConventions(description, define);
}

KeySequences TerminalKeySequences(const TerminalDescription& description) {
  KeySequences sequences;
  AddDescribedKeys(description, sequences);
  ForEachKeyDefinition(
      description, [&](std::string_view sequence, int code) { sequences.Define(sequence, code); });
  return sequences;
}

namespace {

// Waits up to `milliseconds` (0: a look) for input on `fd`; true when some (or its end) is there.
bool InputWithin(int fd, int milliseconds) {
  pollfd input{fd, POLLIN, 0};
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    int result = poll(&input, 1, milliseconds);
    if (result > 0) return true;
    if (result == 0 || errno != EINTR) return false;
    // A signal (a resize) came meanwhile: the rest still has the time left.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    milliseconds = std::max(0, static_cast<int>(left.count()));
  }
}

}  // namespace

TerminalKeys::TerminalKeys(int fd, TerminalDescription description, int escapeDelayMs)
    : fd_(fd),
      description_(std::move(description)),
      reader_([this] { return TerminalKeySequences(description_); }, LocaleCharacters(),
              static_cast<uint32_t>(escapeDelayMs)) {}

uint64_t TerminalKeys::Now() {
  return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   std::chrono::steady_clock::now().time_since_epoch())
                                   .count());
}

std::size_t TerminalKeys::Read(std::vector<PcKey>& out) {
  uint8_t bytes[kReadChunk];
  ssize_t got = read(fd_, bytes, kReadChunk);
  // The end of the input, or a terminal gone (EIO): nothing more will come.
  // A read that would have waited or was cut short by a signal is no end.
  if (got == 0 || (got < 0 && errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK))
    ended_ = true;
  if (got <= 0) return 0;
  reader_.Arrive(bytes, static_cast<std::size_t>(got), Now(), out);
  return static_cast<std::size_t>(got);
}

void TerminalKeys::ReadAvailable(std::vector<PcKey>& out, bool ready) {
  if (!early_.empty()) {
    reader_.Arrive(reinterpret_cast<const uint8_t*>(early_.data()), early_.size(), Now(), out);
    early_.clear();
  }
  // Input known to be there is read at once; otherwise one look first.
  bool readable = ready || InputWithin(fd_, 0);
  bool open = true;  // neither an error nor the end of the input yet
  for (;;) {
    if (readable) {
      std::size_t got = Read(out);
      open = got > 0;
      // A full read may have left more behind.
      readable = got == kReadChunk && InputWithin(fd_, 0);
      if (readable) continue;
    }
    if (!reader_.Holding()) break;
    // The start of a key or a character: its rest may take the escape delay.
    const uint64_t now = Now(), expires = reader_.ExpiresAt();
    const int left = expires > now ? static_cast<int>(expires - now) : 0;
    if (open && InputWithin(fd_, left)) {
      readable = true;
      continue;
    }
    reader_.Expire(Now(), out);
  }
  reader_.Flush(out);
}

}  // namespace quire::host
