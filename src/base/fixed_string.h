#pragma once
// The reader's length-prefixed code page 437 strings: a fixed capacity, and
// appends that cut at the capacity, as the Pascal-style strings they model.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quire {

template <std::size_t Capacity>
class FixedString {
  static_assert(Capacity > 0 && Capacity <= 255, "length is one byte");

 public:
  constexpr FixedString() = default;
  constexpr FixedString(std::string_view s) { Append(s); }  // NOLINT: implicit on purpose

  static constexpr std::size_t capacity() { return Capacity; }
  constexpr std::size_t size() const { return length_; }
  constexpr bool empty() const { return length_ == 0; }
  constexpr bool full() const { return length_ == Capacity; }

  // 0-based access: the string's character i (counted from 1) is s[i - 1].
  constexpr uint8_t operator[](std::size_t i) const { return data_[i]; }
  constexpr uint8_t& operator[](std::size_t i) { return data_[i]; }
  constexpr const uint8_t* data() const { return data_.data(); }
  std::string_view view() const { return {reinterpret_cast<const char*>(data_.data()), length_}; }

  constexpr void clear() { length_ = 0; }
  // Returns false when the character was dropped at the capacity.
  constexpr bool Append(uint8_t c) {
    if (length_ == Capacity) return false;
    data_[length_++] = c;
    return true;
  }
  constexpr void Append(std::string_view s) {
    for (char c : s) {
      if (!Append(static_cast<uint8_t>(c))) break;
    }
  }
  template <std::size_t Other>
  constexpr void Append(const FixedString<Other>& s) {
    for (std::size_t i = 0; i < s.size() && Append(s[i]); ++i) {
    }
  }
  // `n` copies of `c` in place of the contents, cut at the capacity.
  constexpr void Fill(uint8_t c, std::size_t n) {
    length_ = static_cast<uint8_t>(n < Capacity ? n : Capacity);
    for (std::size_t i = 0; i < length_; ++i) data_[i] = c;
  }
  constexpr void Resize(std::size_t n) {
    length_ = static_cast<uint8_t>(n < Capacity ? n : Capacity);
  }
  // Insert before 0-based index i; the last character falls off when full.
  constexpr void Insert(std::size_t i, uint8_t c) {
    if (i > length_) return;
    std::size_t end = length_ < Capacity ? length_ : Capacity - 1;
    for (std::size_t k = end; k > i; --k) data_[k] = data_[k - 1];
    if (i < Capacity) data_[i] = c;
    if (length_ < Capacity) ++length_;
  }
  constexpr void Erase(std::size_t i) {
    if (i >= length_) return;
    for (std::size_t k = i; k + 1 < length_; ++k) data_[k] = data_[k + 1];
    --length_;
  }

  template <std::size_t Other>
  constexpr bool operator==(const FixedString<Other>& o) const {
    return view() == o.view();
  }
  bool operator==(std::string_view o) const { return view() == o; }

 private:
  uint8_t length_ = 0;
  std::array<uint8_t, Capacity> data_{};
};

using String255 = FixedString<255>;
using String80 = FixedString<80>;

}  // namespace quire
