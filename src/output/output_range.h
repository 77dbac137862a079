#pragma once
// The question that opens every output command: which lines it covers.
#include <cstdint>
#include <functional>
#include <string_view>

namespace quire {
struct Reader;
}

namespace quire::output {

inline constexpr uint8_t kEnter = 13, kEsc = 27;

// Sets OutFirst, OutLast, MarkedOutput and LastPromptKey (27: cancelled).
void AskOutputRange(Reader& r);
void ReportNoBlock(Reader& r);

// Calls `line` with each line of the chosen range, OutFirst to OutLast, its
// volume in place; in a book of several volumes the whole manuscript is every
// line of every volume. Stops when `line` says false, and says so.
bool ForEachOutputLine(Reader& r, const std::function<bool(uint16_t)>& line);

// Reads keys until one of `offered` (letters, Enter, Esc) comes; letters are
// upper-cased first, extended keys and every other key are ignored.
uint8_t ReadOfferedKey(Reader& r, std::string_view offered);

}  // namespace quire::output
