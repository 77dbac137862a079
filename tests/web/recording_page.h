#pragma once
// A page for the web machine's tests: keys from a script, a clock that moves
// with the waits, and a record of what the machine showed and handed over.
#include <cstdint>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "web/page.h"

namespace quire::testing {

class RecordingPage : public web::Page {
 public:
  // Thrown when the reader waits for a key and the script has none left.
  struct OutOfKeys {};

  void Key(uint16_t keystroke) { keys_.push_back({keystroke, false}); }
  void Keys(std::string_view characters) {
    for (char c : characters) Key(static_cast<uint8_t>(c));
  }
  void Extended(uint8_t scan) { Key(static_cast<uint16_t>(scan << 8)); }
  void CtrlBreak() { keys_.push_back({0, true}); }

  void SetPicture(int width, int height, int rows) override {
    picture = {width, height, rows};
    rowText.assign(static_cast<std::size_t>(rows), "");
  }
  void Paint(const uint8_t*, int, int firstLine, int endLine) override {
    paints.push_back({firstLine, endLine});
  }
  void ShowRowText(int row, const std::string& text) override {
    rowText.at(static_cast<std::size_t>(row)) = text;
  }
  void ShowCursor(const web::CursorPlace& c) override { cursor = c; }
  std::optional<web::PageKey> TakeKey() override {
    if (!delivering_ || keys_.empty()) return std::nullopt;
    delivering_ = false;
    web::PageKey key = keys_.front();
    keys_.pop_front();
    return key;
  }
  // A key arrives only while the reader waits for one, as a key typed once
  // the screen has settled.
  void WaitForKey() override {
    if (keys_.empty()) throw OutOfKeys{};
    ++waits;
    delivering_ = true;
  }
  void Pause(int milliseconds) override { clock += milliseconds; }
  double Now() override { return clock; }
  void Beep() override { ++beeps; }
  void Download(const std::string& name, const std::vector<uint8_t>& bytes) override {
    downloads.push_back({name, std::string(bytes.begin(), bytes.end())});
  }
  void Print(const std::string& html) override { printouts.push_back(html); }
  std::optional<std::string> LoadItem(const std::string& key) override {
    auto it = storage.find(key);
    if (it == storage.end()) return std::nullopt;
    return it->second;
  }
  bool StoreItem(const std::string& key, const std::string& value) override {
    storage[key] = value;
    return true;
  }
  Date Today() override { return {2027, 1, 2}; }

  struct Picture {
    int width = 0, height = 0, rows = 0;
  } picture;
  struct Lines {
    int first, end;
  };
  std::vector<Lines> paints;
  std::vector<std::string> rowText;
  web::CursorPlace cursor;
  std::vector<std::pair<std::string, std::string>> downloads;
  std::vector<std::string> printouts;
  std::map<std::string, std::string> storage;
  double clock = 0;
  int waits = 0, beeps = 0;

 private:
  std::deque<web::PageKey> keys_;
  bool delivering_ = false;
};

}  // namespace quire::testing
