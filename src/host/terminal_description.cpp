// The one file that reads terminfo: the description is copied into a value
// here, as mosh keeps its terminfo calls in one place.
#include "host/terminal_description.h"

#include <curses.h>

#include <cstring>

#include "host/terminfo_string.h"

// term.h defines macros with common names (lines, columns, tab): it comes last and only here.
#include <term.h>

namespace quire::host {

namespace {

// A capability as the value keeps it: without padding (delays for terminals
// of another age, given as "$<5>"); nothing when empty.
bool Kept(const char* value, std::string& text) {
  // Cleared before any test, because Current passes one buffer for every capability and a refused
  // one must not leave the previous value behind.
  text.clear();
  if (!HasCapability(value)) return false;
  // A string without a padding mark is copied as it stands; one with "$<" anywhere goes through
  // AppendCapability instead.
  if (std::strstr(value, "$<") == nullptr) {
    text.assign(value);
  } else {
    AppendCapability(text, value);
  }
  // A string of which nothing is left counts as absent, so it gets no entry and String answers
  // null for it.
  return !text.empty();
}

// 32-bit FNV-1a, with the unsigned product wrapping. The cast to uint8_t gives bytes above 127 the
// same hash whether char is signed or not. Add and Find must both hash through here, or names
// would be looked for in the wrong slots.
uint32_t HashOf(std::string_view name) {
  uint32_t h = 2166136261u;
  for (char c : name) h = (h ^ static_cast<uint8_t>(c)) * 16777619u;
  return h;
}

// The standard keys' sequences with the curses codes, in the order of the
// codes' names (KEY_A1, KEY_A3, KEY_B2, KEY_BACKSPACE, ...), as a curses
// reader in keypad mode adds them (of two with one sequence the later counts).
std::vector<TerminalDescription::Key> StandardKeysOf() {
  // The key_... names are term.h macros that read through cur_term, so the table is built anew on
  // each call, cannot be static, and needs a current description. The pointers belong to the
  // terminfo library and last only as long as that description.
  struct Described {
    const char* sequence;
    int code;
  };
  // clang-format off
  const Described described[] = {
      {key_a1, KEY_A1}, {key_a3, KEY_A3}, {key_b2, KEY_B2}, {key_backspace, KEY_BACKSPACE},
      {key_beg, KEY_BEG}, {key_btab, KEY_BTAB}, {key_c1, KEY_C1}, {key_c3, KEY_C3},
      {key_cancel, KEY_CANCEL}, {key_catab, KEY_CATAB}, {key_clear, KEY_CLEAR},
      {key_close, KEY_CLOSE}, {key_command, KEY_COMMAND}, {key_copy, KEY_COPY},
      {key_create, KEY_CREATE}, {key_ctab, KEY_CTAB}, {key_dc, KEY_DC}, {key_dl, KEY_DL},
      {key_down, KEY_DOWN}, {key_eic, KEY_EIC}, {key_end, KEY_END}, {key_enter, KEY_ENTER},
      {key_eol, KEY_EOL}, {key_eos, KEY_EOS}, {key_exit, KEY_EXIT}, {key_f0, KEY_F(0)},
      {key_f1, KEY_F(1)}, {key_f10, KEY_F(10)}, {key_f11, KEY_F(11)}, {key_f12, KEY_F(12)},
      {key_f13, KEY_F(13)}, {key_f14, KEY_F(14)}, {key_f15, KEY_F(15)}, {key_f16, KEY_F(16)},
      {key_f17, KEY_F(17)}, {key_f18, KEY_F(18)}, {key_f19, KEY_F(19)}, {key_f2, KEY_F(2)},
      {key_f20, KEY_F(20)}, {key_f21, KEY_F(21)}, {key_f22, KEY_F(22)}, {key_f23, KEY_F(23)},
      {key_f24, KEY_F(24)}, {key_f25, KEY_F(25)}, {key_f26, KEY_F(26)}, {key_f27, KEY_F(27)},
      {key_f28, KEY_F(28)}, {key_f29, KEY_F(29)}, {key_f3, KEY_F(3)}, {key_f30, KEY_F(30)},
      {key_f31, KEY_F(31)}, {key_f32, KEY_F(32)}, {key_f33, KEY_F(33)}, {key_f34, KEY_F(34)},
      {key_f35, KEY_F(35)}, {key_f36, KEY_F(36)}, {key_f37, KEY_F(37)}, {key_f38, KEY_F(38)},
      {key_f39, KEY_F(39)}, {key_f4, KEY_F(4)}, {key_f40, KEY_F(40)}, {key_f41, KEY_F(41)},
      {key_f42, KEY_F(42)}, {key_f43, KEY_F(43)}, {key_f44, KEY_F(44)}, {key_f45, KEY_F(45)},
      {key_f46, KEY_F(46)}, {key_f47, KEY_F(47)}, {key_f48, KEY_F(48)}, {key_f49, KEY_F(49)},
      {key_f5, KEY_F(5)}, {key_f50, KEY_F(50)}, {key_f51, KEY_F(51)}, {key_f52, KEY_F(52)},
      {key_f53, KEY_F(53)}, {key_f54, KEY_F(54)}, {key_f55, KEY_F(55)}, {key_f56, KEY_F(56)},
      {key_f57, KEY_F(57)}, {key_f58, KEY_F(58)}, {key_f59, KEY_F(59)}, {key_f6, KEY_F(6)},
      {key_f60, KEY_F(60)}, {key_f61, KEY_F(61)}, {key_f62, KEY_F(62)}, {key_f63, KEY_F(63)},
      {key_f7, KEY_F(7)}, {key_f8, KEY_F(8)}, {key_f9, KEY_F(9)}, {key_find, KEY_FIND},
      {key_help, KEY_HELP}, {key_home, KEY_HOME}, {key_ic, KEY_IC}, {key_il, KEY_IL},
      {key_left, KEY_LEFT}, {key_ll, KEY_LL}, {key_mark, KEY_MARK}, {key_message, KEY_MESSAGE},
      {key_mouse, KEY_MOUSE}, {key_move, KEY_MOVE}, {key_next, KEY_NEXT}, {key_npage, KEY_NPAGE},
      {key_open, KEY_OPEN}, {key_options, KEY_OPTIONS}, {key_ppage, KEY_PPAGE},
      {key_previous, KEY_PREVIOUS}, {key_print, KEY_PRINT}, {key_redo, KEY_REDO},
      {key_reference, KEY_REFERENCE}, {key_refresh, KEY_REFRESH}, {key_replace, KEY_REPLACE},
      {key_restart, KEY_RESTART}, {key_resume, KEY_RESUME}, {key_right, KEY_RIGHT},
      {key_save, KEY_SAVE}, {key_sbeg, KEY_SBEG}, {key_scancel, KEY_SCANCEL},
      {key_scommand, KEY_SCOMMAND}, {key_scopy, KEY_SCOPY}, {key_screate, KEY_SCREATE},
      {key_sdc, KEY_SDC}, {key_sdl, KEY_SDL}, {key_select, KEY_SELECT}, {key_send, KEY_SEND},
      {key_seol, KEY_SEOL}, {key_sexit, KEY_SEXIT}, {key_sf, KEY_SF}, {key_sfind, KEY_SFIND},
      {key_shelp, KEY_SHELP}, {key_shome, KEY_SHOME}, {key_sic, KEY_SIC}, {key_sleft, KEY_SLEFT},
      {key_smessage, KEY_SMESSAGE}, {key_smove, KEY_SMOVE}, {key_snext, KEY_SNEXT},
      {key_soptions, KEY_SOPTIONS}, {key_sprevious, KEY_SPREVIOUS}, {key_sprint, KEY_SPRINT},
      {key_sr, KEY_SR}, {key_sredo, KEY_SREDO}, {key_sreplace, KEY_SREPLACE},
      {key_sright, KEY_SRIGHT}, {key_srsume, KEY_SRSUME}, {key_ssave, KEY_SSAVE},
      {key_ssuspend, KEY_SSUSPEND}, {key_stab, KEY_STAB}, {key_sundo, KEY_SUNDO},
      {key_suspend, KEY_SUSPEND}, {key_undo, KEY_UNDO}, {key_up, KEY_UP},
  };
  // clang-format on
  std::vector<TerminalDescription::Key> keys;
  // The sequence is copied out of the library's memory, with any padding still in it, and the name
  // stays empty. Keys that share a sequence are all kept, in table order, so whoever adds them
  // decides which one counts.
  for (const Described& key : described)
    if (HasCapability(key.sequence)) keys.push_back({{}, key.sequence, key.code});
  return keys;
}

}  // namespace

namespace {
// The description Load made; kept until a new one is loaded.
TERMINAL* gLoaded = nullptr;
}  // namespace

bool TerminalDescription::Load(const char* term, int fd, int& status) {
  if (gLoaded != nullptr) {
    // cur_term is detached only if it still is the description about to be freed; one that a
    // curses library has made current since then is left in place.
    if (cur_term == gLoaded) set_curterm(nullptr);
    del_curterm(gLoaded);
    gLoaded = nullptr;
  }
  status = 0;
  // With a status pointer given, setupterm reports a failure through it instead of printing a
  // message and ending the process. The earlier description is already freed by then, so after a
  // failure gLoaded stays null.
  if (setupterm(term, fd, &status) != OK) return false;
  gLoaded = cur_term;
  return true;
}

TerminalDescription TerminalDescription::Current() {
  TerminalDescription d;
  // The empty value is still usable: its tables have no slots, so String gives null, Number -1 and
  // Flag false.
  if (cur_term == nullptr) return d;
  const TERMTYPE& type = cur_term->type;
  if (type.term_names != nullptr) {
    d.name_ = type.term_names;
    // The names are separated by bars: "xterm|terminal emulator" gives "xterm". Without a bar,
    // find returns npos and the whole text is kept.
    d.name_ = d.name_.substr(0, d.name_.find('|'));
  }
  std::string text;
  d.text_.reserve(4096);
  // The three tables must be sized before the first Add, which masks with the slot count. These
  // totals include the extended capabilities, so both groups fit.
  d.flags_.Size(static_cast<std::size_t>(type.num_Booleans));
  d.numbers_.Size(static_cast<std::size_t>(type.num_Numbers));
  d.strings_.Size(static_cast<std::size_t>(type.num_Strings));
  d.extendedStrings_.reserve(type.ext_Strings);
  // Only flags that are set are entered, so being in the table is the whole answer and the 1 is
  // never read.
  auto flag = [&d](const char* name) { d.flags_.Add(d.text_, d.Keep(name), 1); };
  auto number = [&d](const char* name, int value) { d.numbers_.Add(d.text_, d.Keep(name), value); };
  // A string takes two pieces of the text, its name and its value; the entry's number is the
  // offset where the value starts.
  auto string = [&d](const char* name, const std::string& value) {
    const uint32_t at = d.Keep(name);
    d.strings_.Add(d.text_, at, static_cast<int32_t>(d.Keep(value)));
  };
  // The standard capabilities by their places in the description, named as terminfo names them.
  for (int i = 0; i < BOOLCOUNT; ++i)
    if (type.Booleans[i] > 0) flag(boolnames[i]);
  // Terminfo marks absent and cancelled numbers with negative values. Zero is a real value and is
  // kept, distinct from the -1 that Number gives for a missing one.
  for (int i = 0; i < NUMCOUNT; ++i)
    if (type.Numbers[i] >= 0) number(numnames[i], type.Numbers[i]);
  for (int i = 0; i < STRCOUNT; ++i)
    if (Kept(type.Strings[i], text)) string(strnames[i], text);
  // The extended ones follow the standard ones; their names are the booleans',
  // the numbers', then the strings'.
  const int firstFlag = type.num_Booleans - type.ext_Booleans;
  for (int i = 0; i < type.ext_Booleans; ++i)
    if (const char* name = type.ext_Names[i]; name != nullptr && type.Booleans[firstFlag + i] > 0)
      flag(name);
  const int firstNumber = type.num_Numbers - type.ext_Numbers;
  for (int i = 0; i < type.ext_Numbers; ++i) {
    // The names form one list across the three kinds. With 2 extended flags and 1 number, names 0
    // and 1 are flags, 2 is the number and strings start at 3.
    const char* name = type.ext_Names[type.ext_Booleans + i];
    if (name != nullptr && type.Numbers[firstNumber + i] >= 0)
      number(name, type.Numbers[firstNumber + i]);
  }
  const int first = type.num_Strings - type.ext_Strings;
  // Starting no lower than STRCOUNT keeps standard strings from being entered twice. The name
  // index still counts from `first`, so names and values stay paired even when the two differ.
  for (int n = first > STRCOUNT ? first : STRCOUNT; n < type.num_Strings; ++n) {
    const char* name = type.ext_Names[n - first + type.ext_Numbers + type.ext_Booleans];
    if (name == nullptr) continue;
    if (Kept(type.Strings[n], text)) string(name, text);
    // The sequence here keeps its padding, unlike the one in the table. The code comes from the
    // place n, not from a running count: the string at STRCOUNT gets KEY_MAX, the next KEY_MAX +
    // 1, and a skipped one still uses up its number.
    if (HasCapability(type.Strings[n]))
      d.extendedStrings_.push_back({name, type.Strings[n], n - STRCOUNT + KEY_MAX});
  }
  d.standardKeys_ = StandardKeysOf();
  return d;
}

// Offsets are handed out instead of pointers because the text may move as it grows, and because
// they hold in a copy of the description too. In an empty text, Keep("am") returns 0 and the next
// call returns 3, past the NUL.
uint32_t TerminalDescription::Keep(std::string_view s) {
  const auto at = static_cast<uint32_t>(text_.size());
  text_.append(s);
  text_.push_back('\0');
  return at;
}

void TerminalDescription::Table::Size(std::size_t most) {
  entries.reserve(most);
  // At most half full, so that a look ends soon at an empty slot.
  std::size_t size = 16;
  while (size < most * 2) size *= 2;
  // The size is a power of two, so that masking with size - 1 picks a slot: for 44 entries it
  // doubles from 16 to 128.
  slots.assign(size, 0);
}

// Size must have run, and no more than its `most` entries may be added: a full slot array would
// keep the probing here, and a Find for a missing name, from ever ending.
void TerminalDescription::Table::Add(const std::string& text, uint32_t name, int32_t value) {
  entries.push_back({name, value});
  // A name given twice stands later in its run of slots: the first one is found.
  std::size_t at = HashOf(text.c_str() + name) & (slots.size() - 1);
  while (slots[at] != 0) at = (at + 1) & (slots.size() - 1);
  // The count after the push is the entry's index plus one, so the first entry stores 1 and 0
  // stays free to mean empty. Slots are 16 bits wide, which limits a table to 65535 entries.
  slots[at] = static_cast<uint16_t>(entries.size());
}

const TerminalDescription::Table::Entry* TerminalDescription::Table::Find(
    const std::string& text, std::string_view name) const {
  // Without slots, the mask below would wrap to the largest value and the first look would read
  // outside the vector.
  if (slots.empty()) return nullptr;
  for (std::size_t at = HashOf(name) & (slots.size() - 1); slots[at] != 0;
       at = (at + 1) & (slots.size() - 1)) {
    const Entry& entry = entries[slots[at] - 1];
    // Different names can share a run of slots, so the text itself is compared; the hash only says
    // where to start.
    if (name == text.c_str() + entry.name) return &entry;
  }
  return nullptr;
}

// The pointer leads into this object's own text, so it must not be used after the object is
// destroyed or assigned to.
const char* TerminalDescription::String(std::string_view name) const {
  const Table::Entry* entry = strings_.Find(text_, name);
  return entry == nullptr ? nullptr : text_.c_str() + entry->value;
}

int TerminalDescription::Number(std::string_view name) const {
  const Table::Entry* entry = numbers_.Find(text_, name);
  return entry == nullptr ? -1 : entry->value;
}

bool TerminalDescription::Flag(std::string_view name) const {
  return flags_.Find(text_, name) != nullptr;
}

// All nine parameters go to tiparm as integers, so a capability that expects a string parameter
// must not be formatted here. Those the capability does not use may stay 0.
const char* TerminalDescription::Format(const char* capability, int p1, int p2, int p3, int p4,
                                        int p5, int p6, int p7, int p8, int p9) {
  return tiparm(capability, p1, p2, p3, p4, p5, p6, p7, p8, p9);
}

}  // namespace quire::host
