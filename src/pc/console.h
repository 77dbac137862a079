#pragma once
// The runtime's text console over video memory: the same code on every
// machine. Its cursor is the BIOS cursor of page 0; its coordinates are
// 1-based and relative to the console window.
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quire::pc {

class Machine;

// The 8 x 8 font flag of a mode value: 43 rows on an EGA, 50 on a VGA.
inline constexpr uint16_t kFont8x8 = 256;

struct ConsoleState {
  uint8_t attr = 0x07;  // ConsoleAttr
  uint8_t windowLeft = 1, windowTop = 1, windowRight = 80, windowBottom = 25;
  bool retraceOption = false;
  bool checkBreak = true;
  uint16_t lastMode = 3;
};

class Console {
 public:
  explicit Console(Machine& machine) : machine_(machine) {}
  // Takes the mode and rows found at start (the console's start-up).
  void Start();

  ConsoleState& State() { return state_; }
  const ConsoleState& State() const { return state_; }
  uint8_t Attr() const { return state_.attr; }
  void SetAttr(uint8_t attr) { state_.attr = attr; }
  // Foreground 15: (attr AND 70h) OR 0Fh.
  void SetForeground15() { state_.attr = static_cast<uint8_t>((state_.attr & 0x70) | 0x0F); }

  void GotoXY(uint8_t column, uint8_t row);  // ignored outside the window
  uint8_t WhereX() const;
  uint8_t WhereY() const;

  // Text at the cursor in ConsoleAttr, wrapping at the window's right edge and
  // scrolling at its bottom; CR, LF, BS and BEL act as on a terminal.
  void Write(std::string_view text);
  void Write(const uint8_t* text, std::size_t length);
  void WriteLine(std::string_view text = {});

  void Clear();  // the window blank in ConsoleAttr, cursor at (1, 1)
  void SetWindow(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
  void InsertRow();
  void DeleteRow();

  void SetTextMode(uint16_t modeValue);  // the window becomes the whole screen
  uint8_t RowCount() const;
  uint16_t LastMode() const { return state_.lastMode; }

  bool KeyPressed();
  // As KeyPressed, without looking at the keyboard: only what was already read.
  bool KeyBuffered() const;
  // The next character code, 0 for an extended key whose scan code the next
  // call gives; Ctrl-Break ends the program with exit code 255.
  uint8_t ReadKey();
  // The whole keystroke of the last ReadKey that took one from the keyboard (0 for a break).
  uint16_t LastKeystroke() const { return lastKeystroke_; }
  void Delay(uint32_t milliseconds);

  bool RetraceOption() const { return state_.retraceOption; }
  void SetRetraceOption(bool on) { state_.retraceOption = on; }

 private:
  void StoreCell(uint8_t column, uint8_t row, uint8_t character);  // absolute, 1-based
  void ScrollUp(uint8_t fromRow);
  void ScrollDown(uint8_t fromRow);
  // Blanks one row of the window, from `start` (its first cell), in the console attribute.
  void ClearRow(uint32_t start);
  void LineFeed();

  Machine& machine_;
  ConsoleState state_;
  int pendingScan_ = -1;  // scan code of an extended key already half read
  uint16_t lastKeystroke_ = 0;
};

}  // namespace quire::pc
