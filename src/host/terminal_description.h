#pragma once
// What a terminal's terminfo description says, as a value: its name, its
// capabilities by their terminfo names (padding left out, for terminals of
// another age), and its keys as a curses reader numbers them. The one file
// that reads terminfo is terminal_description.cpp; the terminal, its
// renderer and its key reader take what they need from this value.
#include <string>
#include <string_view>
#include <utility>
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
  // Capabilities in the description's order, found by name: a few dozen
  // looks at the start cost less than putting a few hundred in order.
  template <typename T>
  struct ByName {
    std::vector<std::pair<std::string, T>> entries;
    const T* Find(std::string_view name) const {
      for (const auto& [key, value] : entries)
        if (key == name) return &value;
      return nullptr;
    }
  };

  std::string name_;
  ByName<std::string> strings_;
  ByName<int> numbers_;
  ByName<bool> flags_;
  std::vector<Key> standardKeys_, extendedStrings_;
};

}  // namespace quire::host
