#include "bind/run_encoder.h"

#include "publication/layout.h"

namespace quire::bind {

namespace pub = quire::publication;

namespace {

// The digit of the escape 0, 0, d for the values that need one, else 0.
uint8_t EscapeDigit(uint8_t value) {
  switch (value) {
    case 9:
      return '1';
    case 10:
      return '2';
    case 13:
      return '3';
    case 26:
      return '4';
    case 27:
      return '5';
    default:
      return 0;
  }
}

bool BeginsWithZeroByte(uint8_t value) {
  return value == 0 || EscapeDigit(value) != 0;
}

// Values are written in order; a 0 waits for its successor to know its form.
class ValueWriter {
 public:
  explicit ValueWriter(std::vector<uint8_t>& out) : out_(out) {}
  void Put(uint8_t value) {
    FlushZero(BeginsWithZeroByte(value));
    if (value == 0) {
      zeroPending_ = true;
    } else if (uint8_t d = EscapeDigit(value)) {
      out_.insert(out_.end(), {0, 0, d});
    } else {
      out_.push_back(value);
    }
  }
  // The line end (13) follows: a single 0 is safe before it.
  void Finish() { FlushZero(false); }

 private:
  void FlushZero(bool nextBeginsWithZero) {
    if (!zeroPending_) return;
    zeroPending_ = false;
    if (nextBeginsWithZero) {
      out_.insert(out_.end(), {0, 0, '0'});
    } else {
      out_.push_back(0);
    }
  }
  std::vector<uint8_t>& out_;
  bool zeroPending_ = false;
};

}  // namespace

std::vector<uint8_t> EncodeRunLine(std::span<const Cell> cells, bool withAttributes) {
  std::vector<uint8_t> out{withAttributes ? pub::kRunLineWithAttributes
                                          : pub::kRunLineWithoutAttributes};
  ValueWriter writer(out);
  auto same = [&](const Cell& a, const Cell& b) {
    return a.character == b.character && (!withAttributes || a.attribute == b.attribute);
  };
  for (std::size_t i = 0; i < cells.size();) {
    std::size_t count = 1;
    while (i + count < cells.size() && count < 255 && same(cells[i + count], cells[i])) ++count;
    if (withAttributes) writer.Put(cells[i].attribute);
    writer.Put(cells[i].character);
    writer.Put(static_cast<uint8_t>(count));
    i += count;
  }
  writer.Finish();
  return out;
}

}  // namespace quire::bind
