#pragma once
// The question that opens every output command: which lines it covers.
#include <cstdint>
#include <string_view>

namespace quire {
struct Reader;
}

namespace quire::output {

inline constexpr uint8_t kEnter = 13, kEsc = 27;

// Sets OutFirst, OutLast, MarkedOutput and LastPromptKey (27: cancelled).
void AskOutputRange(Reader& r);
void ReportNoBlock(Reader& r);

// Reads keys until one of `offered` (letters, Enter, Esc) comes; letters are
// upper-cased first, extended keys and every other key are ignored.
uint8_t ReadOfferedKey(Reader& r, std::string_view offered);

}  // namespace quire::output
