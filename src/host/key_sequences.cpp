#include "host/key_sequences.h"

namespace quire::host {

int KeySequences::Append(int parent, int last, uint8_t byte) {
  int node = static_cast<int>(nodes_.size());
  nodes_.push_back(Node{byte, 0, -1, -1});
  // The order of a list changes nothing read: new bytes go to its end.
  if (last < 0)
    SetFirstAfter(parent, node);
  else
    nodes_[last].sibling = node;
  return node;
}

int KeySequences::Step(int parent, uint8_t byte, int& last) const {
  last = -1;
  for (int node = FirstAfter(parent); node >= 0; node = nodes_[node].sibling) {
    if (nodes_[node].byte == byte) return node;
    last = node;
  }
  return -1;
}

void KeySequences::AddFrom(int parent, std::string_view rest, int code) {
  if (nodes_.empty()) nodes_.reserve(1024);
  for (char c : rest) {
    // A description writes a NUL in a sequence as 80h: it matches the NUL read.
    auto byte = static_cast<uint8_t>(c) == 0x80 ? uint8_t{0} : static_cast<uint8_t>(c);
    int last = -1, node = Step(parent, byte, last);
    parent = node >= 0 ? node : Append(parent, last, byte);
  }
  nodes_[parent].code = code;
}

void KeySequences::Add(std::string_view sequence, int code) {
  if (sequence.empty() || code == 0) return;
  AddFrom(-1, sequence, code);
}

void KeySequences::Unlink(int parent, int before, int node) {
  if (before < 0)
    SetFirstAfter(parent, nodes_[node].sibling);
  else
    nodes_[before].sibling = nodes_[node].sibling;
}

int KeySequences::Defined(std::string_view sequence) const {
  // The deepest code on the way wins: a sequence's own, else that of the longest one it begins
  // with.
  int result = 0, parent = -1;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    int last = -1, node = Step(parent, static_cast<uint8_t>(sequence[i]), last);
    if (node < 0) break;
    if (i + 1 == sequence.size() && nodes_[node].child >= 0) return -1;
    if (nodes_[node].code != 0) result = nodes_[node].code;
    parent = node;
  }
  return result;
}

bool KeySequences::Define(std::string_view sequence, int code) {
  if (sequence.empty() || code == 0) return false;
  // In one walk what forgetting the sequence, looking it up and adding it
  // again would do: the sequence's own node goes unless longer ones go
  // through it, and a shorter sequence on the way refuses it.
  int parent = -1, shorter = 0;
  for (std::size_t i = 0; i < sequence.size(); ++i) {
    int last = -1, node = Step(parent, static_cast<uint8_t>(sequence[i]), last);
    if (node < 0) {
      if (shorter != 0) return false;
      AddFrom(parent, sequence.substr(i), code);
      return true;
    }
    if (i + 1 == sequence.size()) {
      if (nodes_[node].child >= 0) return false;
      if (shorter != 0) {
        Unlink(parent, last, node);
        return false;
      }
      nodes_[node].code = code;
      return true;
    }
    if (nodes_[node].code != 0) shorter = nodes_[node].code;
    parent = node;
  }
  return false;
}

void KeySequences::Collect(int first, std::string& prefix, std::vector<std::string>& out) const {
  for (int node = first; node >= 0; node = nodes_[node].sibling) {
    prefix.push_back(static_cast<char>(nodes_[node].byte));
    if (nodes_[node].code != 0) out.push_back(prefix);
    Collect(nodes_[node].child, prefix, out);
    prefix.pop_back();
  }
}

std::vector<std::string> KeySequences::Sequences() const {
  std::vector<std::string> out;
  std::string prefix;
  Collect(root_, prefix, out);
  return out;
}

KeySequences::Match KeySequences::Find(const uint8_t* bytes, std::size_t count) const {
  int parent = -1;
  for (std::size_t i = 0; i < count; ++i) {
    int last = -1, node = Step(parent, bytes[i], last);
    if (node < 0) return Match{};
    // A sequence ends here: longer ones through it are never read.
    if (nodes_[node].code != 0) return Match{Kind::Key, nodes_[node].code, i + 1};
    parent = node;
  }
  return Match{Kind::Partial, 0, 0};
}

}  // namespace quire::host
