#pragma once
// The key sequences a terminal sends and the codes they stand for, matched
// against the bytes read as a curses reader in keypad mode matches them: the
// first sequence that is complete wins, bytes that begin a sequence wait for
// its rest, and bytes that begin none are plain bytes, the first alone and
// the rest matched again. It knows no terminal: the reader fills it from the
// terminal's description and our own definitions, tests from a table.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace quire::host {

class KeySequences {
 public:
  // A key of the terminal's description. It replaces the code of the same
  // sequence given before, and is taken even where it begins or extends
  // another (the shorter one is then the one read).
  void Add(std::string_view sequence, int code);
  // One of our own definitions: the same sequence given before is forgotten
  // first, then this one is taken unless it begins a longer sequence or a
  // shorter one begins it (false).
  bool Define(std::string_view sequence, int code);
  // What is known of a sequence: 0 nothing, -1 it begins longer sequences
  // only, else the code of the sequence or of a shorter one it begins with.
  int Defined(std::string_view sequence) const;
  // Every sequence that ends in a code.
  std::vector<std::string> Sequences() const;

  enum class Kind { Byte, Partial, Key };
  struct Match {
    Kind kind = Kind::Byte;
    int code = 0;            // Key: the code
    std::size_t length = 1;  // Key: the bytes it took; Byte: 1
  };
  // What the first bytes of `bytes` (at least one) are: a key, the start of a
  // sequence whose rest has not come, or a byte of its own.
  Match Find(const uint8_t* bytes, std::size_t count) const;

 private:
  struct Node {
    uint8_t byte = 0;
    int code = 0;  // 0: no sequence ends here
    int child = -1;
    int sibling = -1;
  };
  // The first node of the list one byte after `parent` (-1: the first bytes).
  int FirstAfter(int parent) const { return parent < 0 ? root_ : nodes_[parent].child; }
  void SetFirstAfter(int parent, int node) { (parent < 0 ? root_ : nodes_[parent].child) = node; }
  // The node of `byte` one byte after `parent`, or -1; `last`: the node before it in its list
  // (-1: none), or the list's last node when there is none of `byte`.
  int Step(int parent, uint8_t byte, int& last) const;
  int Append(int parent, int last, uint8_t byte);
  void AddFrom(int parent, std::string_view rest, int code);
  void Unlink(int parent, int before, int node);
  void Collect(int first, std::string& prefix, std::vector<std::string>& out) const;

  std::vector<Node> nodes_;
  int root_ = -1;
};

}  // namespace quire::host
