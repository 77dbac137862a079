/*
 * Turns console keystrokes into key codes and runs the one-line editor on top of them. TakeKeyCode
 * waits for a key and leaves in r.keys.extendedKey whether the returned code is a scan code, so
 * the flag has to be read before the next key is taken. EditLine draws prompt and field; EditField
 * then hands each key to a Field, which keeps text, position and cursor in step until Enter, Esc,
 * Up or Down. Insert mode lives in the Reader and carries over from one field to the next.
 * InitKeyboard sets monoMode, which picks the field's colour and cursor shape.
 */
#include "screen/keyboard.h"

#include "core/reader.h"

namespace quire::screen {

namespace {

constexpr uint8_t kBackspace = 8, kEnter = 13, kEsc = 27, kBlank = 0x20;
constexpr uint8_t kMonoFieldAttr = 0x70, kColourFieldAttr = 0x1F;

// EditableChars: blank through "~", and the code page's characters above 127,
// so that a file name can begin "~/" and a search can hold the text's accented
// letters. Control codes and 127 (Backspace on a terminal) stay keys.
bool Editable(uint8_t k) {
  return (k >= 32 && k <= 126) || k >= 128;
}

// The flag decides which codes apply: 0x48 is Up when extended, but the letter H when typed, which
// must not end the editing.
bool EndsEditing(uint8_t k, bool extended) {
  return extended ? (k == scan::kUp || k == scan::kDown) : (k == kEnter || k == kEsc);
}

pc::Console& Con(Reader& r) {
  return r.m().Con();
}

void WriteBlanks(Reader& r, int count) {
  for (int i = 0; i < count; ++i) Con(r).Write(" ");
}

void CursorToColumn(Reader& r, int column) {
  Con(r).GotoXY(static_cast<uint8_t>(column), Con(r).WhereY());
}

void SetEditCursor(Reader& r) {
  pc::Registers regs;
  // BIOS video function 1 sets the cursor shape, with the start line in CH and the end line in CL:
  // 12 to 13 in mono mode, 6 to 7 otherwise.
  regs.ax = 0x0100;
  regs.cx = r.keys.monoMode ? 0x0C0D : 0x0607;
  r.m().Int10(regs);
}

// The working state of one editing run.
struct Field {
  Reader& r;
  uint16_t startColumn;
  uint16_t width;
  const String255& initial;
  String255 s;
  // 1-based place in s where the next key acts. It starts behind the initial text, so it lies past
  // width when that text fills the field.
  uint16_t pos = 1;
  uint8_t startX = 1;
  bool first = true;

  uint8_t Row() const { return r.m().Con().WhereY(); }

  // Erases the character at pos, or nothing behind the text. The extra blank wipes the cell that
  // the shorter text gives up.
  void DeletionStep() {
    uint8_t col = Con(r).WhereX();
    if (pos <= s.size()) s.Erase(pos - 1u);
    String255 shown = s;
    shown.Append(kBlank);
    ConsoleWriteAt(r, static_cast<uint8_t>(startColumn), Row(), shown);
    CursorToColumn(r, col);
  }

  // A first key that is a character discards the initial text, and Type then enters it at position
  // 1. A first arrow, Del or Backspace keeps the text for editing.
  void ReplaceOnFirstKey(uint8_t k, bool extended) {
    if (!first || extended || !Editable(k)) return;
    s.clear();
    pos = 1;
    CursorToColumn(r, startX);
    WriteBlanks(r, width);
    CursorToColumn(r, startX);
  }

  void Overwrite(uint8_t k) {
    if (pos <= s.size()) s.Erase(pos - 1u);
    s.Insert(pos - 1u, k);
    Con(r).Write(reinterpret_cast<const uint8_t*>(&k), 1);
    // In a field of width 3 holding "abc" with pos 3, typing x and then y gives "abx" and then
    // "aby".
    if (pos == width) {
      CursorToColumn(r, Con(r).WhereX() - 1);  // stays on the last cell
    } else {
      ++pos;
    }
  }

  // A full field takes no more characters. Otherwise the whole text is redrawn, since what stands
  // behind pos shifts right, and the cursor is put back from the saved column.
  void Insert(uint8_t k) {
    if (s.size() >= width) return;
    uint8_t col = Con(r).WhereX();
    s.Insert(pos - 1u, k);
    ConsoleWriteAt(r, startX, Row(), s);
    if (pos == width) {
      CursorToColumn(r, col);
    } else {
      ++pos;
      CursorToColumn(r, col + 1);
    }
  }

  void Type(uint8_t k, bool extended) {
    // With pos past width, typing is ignored until Left, Home, End or Backspace brings it back
    // into the field.
    if (pos > width || extended || !Editable(k)) return;
    if (r.keys.insertMode) {
      Insert(k);
    } else {
      Overwrite(k);
    }
  }

  void CharacterKey(uint8_t k) {
    if (k == kBackspace) {
      if (pos <= 1) return;
      // DeletionStep erases at pos and restores the old column, so pos steps back before it and
      // the cursor after it.
      --pos;
      DeletionStep();
      CursorToColumn(r, Con(r).WhereX() - 1);
    } else if (k == kEsc) {
      // pos and the cursor can stay as they are, because Esc also ends the loop in EditField.
      s = initial;
      ConsoleWriteAt(r, static_cast<uint8_t>(startColumn), Row(), s);
      WriteBlanks(r, width - static_cast<int>(s.size()));
    }
  }

  void ExtendedKey(uint8_t k) {
    switch (k) {
      case scan::kDel:
        DeletionStep();
        break;
      case scan::kIns:
        r.keys.insertMode = !r.keys.insertMode;
        break;
      case scan::kLeft:
        if (pos != 1) {
          CursorToColumn(r, Con(r).WhereX() - 1);
          --pos;
        }
        break;
      case scan::kRight:
        // The cursor may stand one behind the text but not outside the field: "ab" in a width of 5
        // stops it at pos 3.
        if (pos < width && pos <= s.size()) {
          CursorToColumn(r, Con(r).WhereX() + 1);
          ++pos;
        }
        break;
      case scan::kHome:
        CursorToColumn(r, startX);
        pos = 1;
        break;
      case scan::kEnd:
        End();
        break;
      default:
        break;
    }
  }

  void End() {
    auto length = static_cast<uint16_t>(s.size());
    if (length < width) {
      CursorToColumn(r, startX + length);
      pos = static_cast<uint16_t>(length + 1);
    } else {
      CursorToColumn(r, startX + length - 1);  // on the last character
      pos = length;
    }
  }
};

// ReadKeyCode's steps; `meta`: whether the keystroke was a character typed with Meta.
uint8_t TakeKeyCode(Reader& r, bool& meta) {
  do {
    r.m().Idle();
  } while (!Con(r).KeyPressed());
  uint8_t code = Con(r).ReadKey();
  // A first code of 0 announces an extended key; its scan code comes with the second read below.
  r.keys.extendedKey = code == 0;
  meta = code != 0 && pc::TypedWithMeta(Con(r).LastKeystroke());
  if (code == 0) code = Con(r).ReadKey();
  return code;
}

// The line editor's ReadKeyCode: a character typed with Meta is that
// character, and one the code page lacks sounds the bell and is not taken.
uint8_t ReadTypedKey(Reader& r) {
  for (;;) {
    bool meta = false;
    uint8_t code = TakeKeyCode(r, meta);
    if (!meta || code != pc::kNoCharacter) return code;
    Con(r).Write("\a");
  }
}

}  // namespace

uint8_t ReadKeyCode(Reader& r) {
  bool meta = false;
  uint8_t code = TakeKeyCode(r, meta);
  // Where no text is typed, a character typed with Meta is the Alt key it stands for.
  if (meta) {
    r.keys.extendedKey = true;
    return static_cast<uint8_t>(Con(r).LastKeystroke() >> 8);
  }
  return code;
}

void EditLine(Reader& r, uint8_t x, uint8_t y, uint8_t width, const String255& prompt,
              String255& text, uint8_t& exitKey) {
  pc::Console& con = Con(r);
  con.GotoXY(x, y);
  uint8_t callerAttr = con.Attr();
  con.SetForeground15();
  con.Write(prompt.data(), prompt.size());
  con.SetAttr(r.keys.monoMode ? kMonoFieldAttr : kColourFieldAttr);
  WriteBlanks(r, width);
  // text goes in by reference as the value Esc restores, and is assigned only when the editing is
  // over.
  text = EditField(r, static_cast<uint16_t>(x + prompt.size()), y, width, text, exitKey);
  con.SetAttr(callerAttr);
  String255 line = prompt;
  line.Append(text);
  ConsoleWriteAt(r, x, y, line);
  // Clears the rest of the field in the caller's colours; a count of zero or less writes nothing.
  WriteBlanks(r, width - static_cast<int>(text.size()));
}

String255 EditField(Reader& r, uint16_t startColumn, uint16_t y, uint16_t width,
                    const String255& initial, uint8_t& exitKey) {
  Field f{r, startColumn, width, initial, initial};
  Con(r).GotoXY(static_cast<uint8_t>(startColumn), static_cast<uint8_t>(y));
  f.startX = Con(r).WhereX();
  ConsoleWriteAt(r, f.startX, f.Row(), f.s);
  SetEditCursor(r);
  f.pos = static_cast<uint16_t>(f.s.size() + 1);
  uint8_t k;
  bool extended;
  do {
    // The cursor stays the underline; a host may show overwrite mode in its style.
    r.m().SetEditorOverwrites(!r.keys.insertMode);
    k = ReadTypedKey(r);
    extended = r.keys.extendedKey;
    f.ReplaceOnFirstKey(k, extended);
    f.first = false;
    f.Type(k, extended);
    if (extended) {
      f.ExtendedKey(k);
    } else {
      f.CharacterKey(k);
    }
  } while (!EndsEditing(k, extended));
  r.m().SetEditorOverwrites(false);
  exitKey = k;
  return f.s;
}

void ConsoleWriteAt(Reader& r, uint8_t x, uint8_t y, const String255& s) {
  Con(r).GotoXY(x, y);
  Con(r).Write(s.data(), s.size());
}

uint8_t UpperKey(uint8_t code) {
  return code >= 'a' && code <= 'z' ? static_cast<uint8_t>(code - 0x20) : code;
}

String255 UpperCase(const String255& s) {
  String255 upper = s;
  for (std::size_t i = 0; i < upper.size(); ++i) upper[i] = UpperKey(upper[i]);
  return upper;
}

void InitKeyboard(Reader& r) {
  pc::Registers mode;
  // Function 0Fh returns the current video mode in AL; 7 is monochrome text.
  mode.ax = 0x0F00;
  r.m().Int10(mode);
  r.keys.monoMode = mode.al() == 7;
  // All three probes, unlike HasEgaOrVga, which stops at the first answer.
  pc::Registers vga;
  vga.ax = 0x1C00;
  vga.cx = 7;
  r.m().Int10(vga);
  pc::Registers mcga;
  mcga.ax = 0x1200;
  mcga.bx = 0x0032;
  r.m().Int10(mcga);
  pc::Registers ega;
  ega.ax = 0x1200;
  ega.bx = 0x0010;
  // A preset that an answering EGA BIOS overwrites; still 0xFFFF afterwards means no answer. The
  // other two probes are judged by the function number echoed in AL.
  ega.cx = 0xFFFF;
  r.m().Int10(ega);
  bool answered = vga.al() == 0x1C || mcga.al() == 0x12 || ega.cx != 0xFFFF;
  Con(r).SetRetraceOption(answered);
}

}  // namespace quire::screen
