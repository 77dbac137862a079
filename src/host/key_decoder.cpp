#include "host/key_decoder.h"

#include <curses.h>

#include <algorithm>
#include <array>

#include "host/cp437.h"

namespace quire::host {

namespace {

// clang-format off
enum class Named : uint8_t {
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Up, Down, Left, Right, Home, End, PgUp, PgDn, Ins, Del, Tab, Backspace, Enter,
};
// clang-format on

constexpr uint8_t kShift = 1, kAlt = 2, kCtrl = 4;  // xterm's modifier parameter minus 1

// The BIOS keystroke of each extended key, plain and with each modifier; when
// several are held the BIOS takes Alt first, then Ctrl, then Shift.
struct ExtendedRow {
  Named key;
  uint16_t plain, shift, ctrl, alt;
};
constexpr std::array<ExtendedRow, 25> kExtendedKeys = {{
    {Named::F1, 0x3B00, 0x5400, 0x5E00, 0x6800},
    {Named::F2, 0x3C00, 0x5500, 0x5F00, 0x6900},
    {Named::F3, 0x3D00, 0x5600, 0x6000, 0x6A00},
    {Named::F4, 0x3E00, 0x5700, 0x6100, 0x6B00},
    {Named::F5, 0x3F00, 0x5800, 0x6200, 0x6C00},
    {Named::F6, 0x4000, 0x5900, 0x6300, 0x6D00},
    {Named::F7, 0x4100, 0x5A00, 0x6400, 0x6E00},
    {Named::F8, 0x4200, 0x5B00, 0x6500, 0x6F00},
    {Named::F9, 0x4300, 0x5C00, 0x6600, 0x7000},
    {Named::F10, 0x4400, 0x5D00, 0x6700, 0x7100},
    {Named::F11, 0x8500, 0x8700, 0x8900, 0x8B00},
    {Named::F12, 0x8600, 0x8800, 0x8A00, 0x8C00},
    {Named::Up, 0x4800, 0x4800, 0x8D00, 0x9800},
    {Named::Down, 0x5000, 0x5000, 0x9100, 0xA000},
    {Named::Left, 0x4B00, 0x4B00, 0x7300, 0x9B00},
    {Named::Right, 0x4D00, 0x4D00, 0x7400, 0x9D00},
    {Named::Home, 0x4700, 0x4700, 0x7700, 0x9700},
    {Named::End, 0x4F00, 0x4F00, 0x7500, 0x9F00},
    {Named::PgUp, 0x4900, 0x4900, 0x8400, 0x9900},
    {Named::PgDn, 0x5100, 0x5100, 0x7600, 0xA100},
    {Named::Ins, 0x5200, 0x5200, 0x9200, 0xA200},
    {Named::Del, 0x5300, 0x5300, 0x9300, 0xA300},
    {Named::Tab, 0x0F09, 0x0F00, 0x9400, 0xA500},
    {Named::Backspace, 0x0E08, 0x0E08, 0x0E7F, 0x0E00},
    {Named::Enter, 0x1C0D, 0x1C0D, 0x1C0A, 0x1C00},
}};

// ncurses' fixed key codes and the key and modifiers they stand for.
struct CursesRow {
  int code;
  Named key;
  uint8_t modifiers;
};
constexpr std::array<CursesRow, 27> kCursesKeys = {{
    {KEY_UP, Named::Up, 0},
    {KEY_DOWN, Named::Down, 0},
    {KEY_LEFT, Named::Left, 0},
    {KEY_RIGHT, Named::Right, 0},
    {KEY_HOME, Named::Home, 0},
    {KEY_END, Named::End, 0},
    {KEY_PPAGE, Named::PgUp, 0},
    {KEY_NPAGE, Named::PgDn, 0},
    {KEY_IC, Named::Ins, 0},
    {KEY_DC, Named::Del, 0},
    {KEY_A1, Named::Home, 0},
    {KEY_A3, Named::PgUp, 0},  // keypad corners
    {KEY_C1, Named::End, 0},
    {KEY_C3, Named::PgDn, 0},
    {KEY_SR, Named::Up, kShift},
    {KEY_SF, Named::Down, kShift},
    {KEY_SLEFT, Named::Left, kShift},
    {KEY_SRIGHT, Named::Right, kShift},
    {KEY_SHOME, Named::Home, kShift},
    {KEY_SEND, Named::End, kShift},
    {KEY_SPREVIOUS, Named::PgUp, kShift},
    {KEY_SNEXT, Named::PgDn, kShift},
    {KEY_SIC, Named::Ins, kShift},
    {KEY_SDC, Named::Del, kShift},
    {KEY_BTAB, Named::Tab, kShift},
    {KEY_BACKSPACE, Named::Backspace, 0},
    {KEY_ENTER, Named::Enter, 0},
}};

// The cursor-block keys of our own codes, by the byte that names them.
struct OwnRow {
  int byte;
  Named key;
};
constexpr std::array<OwnRow, 10> kOwnCursorKeys = {{
    {'A', Named::Up},
    {'B', Named::Down},
    {'C', Named::Right},
    {'D', Named::Left},
    {'H', Named::Home},
    {'F', Named::End},
    {'2', Named::Ins},
    {'3', Named::Del},
    {'5', Named::PgUp},
    {'6', Named::PgDn},
}};

// The scan code of the key that types each ASCII code on a US keyboard
// (control codes: the letter held with Ctrl; 8, 9, 13, 27 and 127 their own keys).
// clang-format off
constexpr std::array<uint8_t, 128> kAsciiScan = {
    /* 00h */ 0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x0E, 0x0F, 0x24, 0x25, 0x26, 0x1C, 0x31, 0x18,
    /* 10h */ 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x01, 0x2B, 0x1B, 0x07, 0x0C,
    /* 20h */ 0x39, 0x02, 0x28, 0x04, 0x05, 0x06, 0x08, 0x28, 0x0A, 0x0B, 0x09, 0x0D, 0x33, 0x0C, 0x34, 0x35,
    /* 30h */ 0x0B, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x09, 0x0A, 0x27, 0x27, 0x33, 0x0D, 0x34, 0x35,
    /* 40h */ 0x03, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    /* 50h */ 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x07, 0x0C,
    /* 60h */ 0x29, 0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32, 0x31, 0x18,
    /* 70h */ 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C, 0x1A, 0x2B, 0x1B, 0x29, 0x0E,
};
// clang-format on

// Alt with the top row of the keyboard: scan codes of their own.
struct AltDigitRow {
  char character;
  uint8_t scan;
};
constexpr std::array<AltDigitRow, 12> kAltTopRow = {{
    {'1', 0x78},
    {'2', 0x79},
    {'3', 0x7A},
    {'4', 0x7B},
    {'5', 0x7C},
    {'6', 0x7D},
    {'7', 0x7E},
    {'8', 0x7F},
    {'9', 0x80},
    {'0', 0x81},
    {'-', 0x82},
    {'=', 0x83},
}};

constexpr uint8_t kCtrlC = 3, kEsc = 27, kDelete = 127;

uint16_t Keystroke(int scan, int character) {
  return static_cast<uint16_t>(scan << 8 | character);
}

uint16_t Modified(Named key, uint8_t modifiers) {
  const ExtendedRow& row = kExtendedKeys[static_cast<int>(key)];
  if (modifiers & kAlt) return row.alt;
  if (modifiers & kCtrl) return row.ctrl;
  if (modifiers & kShift) return row.shift;
  return row.plain;
}

struct KeyAndModifiers {
  Named key;
  uint8_t modifiers;
};

// ncurses numbers Shift-F1 as F13, Ctrl-F1 as F25, Ctrl-Shift as F37, Alt as F49.
std::optional<KeyAndModifiers> FunctionKey(int n) {
  static constexpr uint8_t kBank[] = {0, kShift, kCtrl, kCtrl | kShift, kAlt, kAlt | kShift};
  if (n < 1 || n > 63) return std::nullopt;
  return KeyAndModifiers{static_cast<Named>((n - 1) % 12), kBank[(n - 1) / 12]};
}

std::optional<KeyAndModifiers> OwnKey(int code) {
  int modifier = (code - 0x1000) >> 8, key = code & 0xFF;
  if (modifier < 1 || modifier > 8) return std::nullopt;
  auto modifiers = static_cast<uint8_t>(modifier - 1);
  if (key >= 1 && key <= 12) return KeyAndModifiers{static_cast<Named>(key - 1), modifiers};
  for (const OwnRow& row : kOwnCursorKeys)
    if (row.byte == key) return KeyAndModifiers{row.key, modifiers};
  return std::nullopt;
}

std::optional<KeyAndModifiers> CursesKey(int code) {
  if (code >= KEY_F(1) && code <= KEY_F(63)) return FunctionKey(code - KEY_F0);
  if (code >= 0x1000) return OwnKey(code);
  for (const CursesRow& row : kCursesKeys)
    if (row.code == code) return KeyAndModifiers{row.key, row.modifiers};
  return std::nullopt;
}

uint16_t AltCharacter(uint8_t c) {
  for (const AltDigitRow& row : kAltTopRow)
    if (row.character == static_cast<char>(c)) return Keystroke(row.scan, 0);
  if (c == ' ') return Keystroke(0x39, ' ');
  if (c == 8 || c == kDelete) return Modified(Named::Backspace, kAlt);
  if (c == 9) return Modified(Named::Tab, kAlt);
  if (c == 13) return Modified(Named::Enter, kAlt);
  return Keystroke(kAsciiScan[c], 0);
}

std::optional<PcKey> Character(uint32_t c, bool alt) {
  if (c == kCtrlC) return PcKey{0, true};
  if (c < 0x80) {
    auto ascii = static_cast<uint8_t>(c);
    if (alt) return PcKey{AltCharacter(ascii)};
    if (ascii == 8 || ascii == kDelete) return PcKey{Modified(Named::Backspace, 0)};
    return PcKey{Keystroke(kAsciiScan[ascii], ascii)};
  }
  // Other characters come as the PC's Alt-number entry gives them: scan code 0.
  if (auto code = Cp437FromUnicode(static_cast<char32_t>(c))) return PcKey{Keystroke(0, *code)};
  return PcKey{0, false, true};
}

// One input with or without Alt, as a keystroke; nothing for input that no PC
// key gives. A character here is already decoded (a Unicode value).
std::optional<PcKey> DecodeInput(TermInput input, bool alt) {
  if (!input.keyCode) return Character(input.value, alt);
  const auto keypad = static_cast<uint32_t>(KeypadCharacterCode('\0'));
  if (input.value >= keypad && input.value < keypad + 0x80)
    return Character(input.value - keypad, alt);
  auto key = CursesKey(static_cast<int>(input.value));
  if (!key) return std::nullopt;
  return PcKey{Modified(key->key, static_cast<uint8_t>(key->modifiers | (alt ? kAlt : 0)))};
}

// The length of a UTF-8 sequence led by `lead`, and the range its second byte
// must lie in (which rules out overlong forms, surrogates and values above U+10FFFF).
struct Utf8Lead {
  int length;
  uint8_t low, high;
};

std::optional<Utf8Lead> LeadOf(uint8_t lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return Utf8Lead{2, 0x80, 0xBF};
  if (lead == 0xE0) return Utf8Lead{3, 0xA0, 0xBF};
  if (lead == 0xED) return Utf8Lead{3, 0x80, 0x9F};
  if (lead >= 0xE1 && lead <= 0xEF) return Utf8Lead{3, 0x80, 0xBF};
  if (lead == 0xF0) return Utf8Lead{4, 0x90, 0xBF};
  if (lead >= 0xF1 && lead <= 0xF3) return Utf8Lead{4, 0x80, 0xBF};
  if (lead == 0xF4) return Utf8Lead{4, 0x80, 0x8F};
  return std::nullopt;
}

}  // namespace

int DecodeUtf8(const uint8_t* bytes, std::size_t count, char32_t& character) {
  if (count == 0) return 0;
  if (bytes[0] < 0x80) {
    character = bytes[0];
    return 1;
  }
  auto lead = LeadOf(bytes[0]);
  if (!lead) return -1;
  char32_t value = bytes[0] & (0x7F >> lead->length);
  for (int i = 1; i < lead->length; ++i) {
    if (static_cast<std::size_t>(i) >= count) return 0;
    uint8_t next = bytes[i];
    if (next < (i == 1 ? lead->low : 0x80) || next > (i == 1 ? lead->high : 0xBF)) return -1;
    value = value << 6 | (next & 0x3F);
  }
  character = value;
  return lead->length;
}

void KeyDecoder::Feed(TermInput input, uint32_t elapsedMs, std::vector<PcKey>& out) {
  if (input.keyCode) {
    DecodePending(true, out);
    Key(input, false, elapsedMs, out);
    return;
  }
  pending_.push_back({static_cast<uint8_t>(input.value), elapsedMs});
  DecodePending(false, out);
}

void KeyDecoder::DecodePending(bool final, std::vector<PcKey>& out) {
  while (!pending_.empty()) {
    uint8_t bytes[8];
    std::size_t count = std::min(pending_.size(), sizeof bytes);
    for (std::size_t i = 0; i < count; ++i) bytes[i] = pending_[i].byte;
    char32_t character = 0;
    int length = characters_(bytes, count, character);
    if (length == 0 && !final && pending_.size() < sizeof bytes) return;
    // A character's time is its first byte's.
    uint32_t elapsed = pending_.front().elapsedMs;
    if (length > 0) {
      pending_.erase(pending_.begin(), pending_.begin() + length);
      Key({false, character}, false, elapsed, out);
      continue;
    }
    // A byte that starts no character costs only itself, not the keys that came with it.
    uint8_t offending = bytes[0];
    pending_.erase(pending_.begin());
    if (offending >= kFirstMetaByte) Key({false, offending & 0x7Fu}, true, elapsed, out);
  }
}

void KeyDecoder::Key(TermInput input, bool meta, uint32_t elapsedMs, std::vector<PcKey>& out) {
  bool isEsc = !input.keyCode && !meta && input.value == kEsc;
  // Esc Esc is two Escs, each cancelling one question; anything slower than the window is
  // a key of its own after a lone Esc.
  if (holdingEsc_ && elapsedMs <= kAltWindowMs && !isEsc) {
    holdingEsc_ = false;
    if (auto key = DecodeInput(input, true)) out.push_back(*key);
    return;
  }
  FlushEsc(out);
  if (isEsc) {
    holdingEsc_ = true;
    return;
  }
  if (auto key = DecodeInput(input, meta)) out.push_back(*key);
}

void KeyDecoder::Flush(std::vector<PcKey>& out) {
  DecodePending(true, out);
  FlushEsc(out);
}

void KeyDecoder::FlushEsc(std::vector<PcKey>& out) {
  if (holdingEsc_) out.push_back(PcKey{Keystroke(kAsciiScan[kEsc], kEsc)});
  holdingEsc_ = false;
}

}  // namespace quire::host
