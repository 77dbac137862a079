#pragma once
// What a terminal's terminfo description says, as a value: its name, its
// capabilities by their terminfo names (padding left out, for terminals of
// another age), and its keys as a curses reader numbers them. The one file
// that reads terminfo is terminal_description.cpp; the terminal, its
// renderer and its key reader take what they need from this value.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::host {

class TerminalDescription {
 public:
  TerminalDescription() = default;
  // Loads the description of `term` for the terminal on `fd`: false, and the
  // libtinfo status in `status`, when there is none. It stays the one that
  // the terminfo library's own parameter formatting answers from.
  static bool Load(const char* term, int fd, int& status);
  // The description loaded last, by Load or by a curses library (tests).
  static TerminalDescription Current();

  // Its first name, as TERM gives it; empty without a description.
  const std::string& Name() const { return name_; }
  // A string capability as the terminal is to receive it; null where the
  // description lacks it (or it is empty).
  const char* String(std::string_view name) const;
  bool Has(std::string_view name) const { return String(name) != nullptr; }
  // A number capability; -1 where the description lacks it.
  int Number(std::string_view name) const;
  bool Flag(std::string_view name) const;

  struct Key {
    std::string name;  // the terminfo name (kcuu1, kf1, kUP5, ...)
    std::string sequence;
    int code = 0;  // the curses reader's code
  };
  // The standard keys, in the order of their curses codes' names (KEY_A1,
  // KEY_A3, KEY_B2, KEY_BACKSPACE, ...), as a curses reader adds them.
  const std::vector<Key>& StandardKeys() const { return standardKeys_; }
  // The extended string capabilities in the description's order, each with
  // the code a curses reader gives it if it is a key (numbered after KEY_MAX).
  const std::vector<Key>& ExtendedStrings() const { return extendedStrings_; }

  // `capability` with its parameters filled in, as tiparm formats it: the
  // text stays until the next call.
  static const char* Format(const char* capability, int p1 = 0, int p2 = 0, int p3 = 0, int p4 = 0,
                            int p5 = 0, int p6 = 0, int p7 = 0, int p8 = 0, int p9 = 0);

 private:
  // The capabilities of one kind, found by name through a small open hash:
  // the start looks up a hundred or so, and a copy is a few flat vectors.
  // Names and string values are kept in the description's one text.
  struct Table {
    struct Entry {
      uint32_t name = 0;  // where the name starts in the text
      int32_t value = 0;  // a number, a flag, or where a string starts in the text
    };
    std::vector<Entry> entries;
    std::vector<uint16_t> slots;  // entry + 1 at the name's hash, 0 for none
    // Room for `most` entries, made before the first is added.
    void Size(std::size_t most);
    void Add(const std::string& text, uint32_t name, int32_t value);
    const Entry* Find(const std::string& text, std::string_view name) const;
  };
  // Appends `s` and its NUL to the text: where it starts.
  uint32_t Keep(std::string_view s);

  std::string name_;
  std::string text_;
  Table strings_, numbers_, flags_;
  std::vector<Key> standardKeys_, extendedStrings_;
};

}  // namespace quire::host
