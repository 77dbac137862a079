// Key sequences: the matching of bytes against a table, the reading of the
// terminal with its waits for the rest of a key, and the table built from a
// terminal's description, which must know every sequence as a curses reader
// in keypad mode with the same definitions knows it.
#include "host/key_sequences.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "curses_fixture.h"
#include "host/key_decoder.h"
#include "host/terminal_keys.h"

namespace quire::host {
namespace {

std::string Hex(const std::vector<PcKey>& keys) {
  std::string s;
  char buffer[8];
  for (const PcKey& key : keys) {
    std::snprintf(buffer, sizeof buffer, "%04X ", key.ctrlBreak ? 0xFFFF : key.keystroke);
    s += buffer;
  }
  return s;
}

std::string Hex(const std::vector<uint16_t>& keys) {
  std::vector<PcKey> pc;
  for (uint16_t key : keys) pc.push_back(PcKey{key});
  return Hex(pc);
}

std::string Visible(const std::string& bytes) {
  std::string s;
  for (char c : bytes) s += c == '\x1b' ? std::string("ESC") : std::string(1, c);
  return s;
}

TEST(KeySequences, BytesMatchAsAKeypadReaderMatchesThem) {
  KeySequences table;
  table.Add("\x1bOA", 1);
  table.Add("\x1b[A", 2);
  table.Add("\x1b[1;5A", 3);
  table.Add("\x7f", 4);
  table.Add("\x1b[2", 5);  // begins the next one: the shorter is read
  table.Add("\x1b[2~", 6);
  using Kind = KeySequences::Kind;
  struct Case {
    const char* name;
    std::string bytes;
    Kind kind;
    int code;
    std::size_t length;
  };
  const Case cases[] = {
      {"a whole sequence", "\x1bOA", Kind::Key, 1, 3},
      {"a whole sequence, then more", "\x1b[Ax", Kind::Key, 2, 3},
      {"a sequence of one byte", "\x7f", Kind::Key, 4, 1},
      {"the start of one", "\x1b[1;", Kind::Partial, 0, 0},
      {"Esc alone starts them all", "\x1b", Kind::Partial, 0, 0},
      {"a byte that starts none", "x\x1bOA", Kind::Byte, 0, 1},
      {"a start gone wrong: its first byte alone", "\x1b[1;5x", Kind::Byte, 0, 1},
      {"Esc before a sequence: Esc alone", "\x1b\x1bOA", Kind::Byte, 0, 1},
      {"the shorter of two is read", "\x1b[2~", Kind::Key, 5, 3},
  };
  for (const Case& c : cases) {
    auto match = table.Find(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size());
    EXPECT_EQ(static_cast<int>(match.kind), static_cast<int>(c.kind)) << c.name;
    if (c.kind == Kind::Partial) continue;
    EXPECT_EQ(match.code, c.code) << c.name;
    EXPECT_EQ(match.length, c.length) << c.name;
  }
}

// Definitions replace what the description says, except where they would
// begin a longer sequence or a shorter one begins them; then they are refused.
TEST(KeySequences, DefinitionsReplaceAsCursesDefinitionsDo) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::string, int>> described;
    std::string defined;
    int code;
    bool taken;
    std::string looked;
    int found;  // Defined(looked)
  };
  const Case cases[] = {
      {"replaces a described sequence", {{"\x1bOA", 1}}, "\x1bOA", 9, true, "\x1bOA", 9},
      {"adds a new one beside", {{"\x1bOA", 1}}, "\x1bOB", 9, true, "\x1bOA", 1},
      {"refused where it begins a longer one",
       {{"\x1b[1;5A", 1}},
       "\x1b[1",
       9,
       false,
       "\x1b[1;5A",
       1},
      {"refused where a shorter one begins it", {{"\x1bO", 1}}, "\x1bOA", 9, false, "\x1bOA", 1},
      {"refused, a described longer one is forgotten",
       {{"\x1b[", 1}, {"\x1b[A", 2}},
       "\x1b[A",
       9,
       false,
       "\x1b[A",
       1},
      {"a prefix of others is -1", {{"\x1bOA", 1}}, "\x1bOB", 9, true, "\x1bO", -1},
      {"nothing known is 0", {{"\x1bOA", 1}}, "\x1bOB", 9, true, "\x1b[A", 0},
  };
  for (const Case& c : cases) {
    KeySequences table;
    for (const auto& [sequence, code] : c.described) table.Add(sequence, code);
    EXPECT_EQ(table.Define(c.defined, c.code), c.taken) << c.name;
    EXPECT_EQ(table.Defined(c.looked), c.found) << c.name;
  }
}

// The bytes as they come from the terminal, in reads apart in time, and the
// PC keys they make: a key waits the escape delay for its rest; what does not
// come whole is its bytes, read as a curses reader gives them. The reader of
// the terminal is played with a clock of its own: before each read, what
// waited longer than the escape delay expires, and a read that leaves
// nothing waiting ends with what it has (a held Esc is a lone Esc).
TEST(KeyReader, KeysWaitForTheirRestAsLongAsTheEscapeDelay) {
  struct Chunk {
    int afterMs;  // after the previous chunk
    std::string bytes;
  };
  struct Case {
    const char* name;
    std::vector<Chunk> chunks;
    std::vector<uint16_t> keys;
  };
  const std::string paste(300, 'a');
  const Case cases[] = {
      {"a whole key in one read", {{0, "\x1bOA"}}, {0x4800}},
      {"two keys in one read", {{0, "\x1bOA\x1b[6~"}}, {0x4800, 0x5100}},
      {"a key split across reads", {{0, "\x1b[1;"}, {5, "5C"}}, {0x7400}},
      {"the start of a key and nothing more: its bytes",
       {{0, "\x1b[1;"}},
       {0x1A00 /* Alt-[ */, 0x0231, 0x273B}},
      {"the start of a key gone wrong: Esc alone, the rest again",
       {{0, "\x1b"}, {5, "\x1bOA"}},
       {0x9800 /* Alt-Up */}},
      {"a lone Esc", {{0, "\x1b"}}, {0x011B}},
      {"Esc and a character in one read is Alt", {{0, "\x1bx"}}, {0x2D00}},
      {"Esc, then a character after the escape delay", {{0, "\x1b"}, {200, "x"}}, {0x011B, 0x2D78}},
      {"a character split across reads", {{0, "\xc3"}, {5, "\xa9"}}, {0x1782}},
      {"a character whose rest does not come", {{0, "\xc3"}}, {0x2E00}},
      {"the rest of a key exactly at the escape delay is late",
       {{0, "\x1b[6"}, {kEscapeDelayMs, "~"}},
       {0x1A00 /* Alt-[ */, 0x0736, 0x297E}},
      {"the rest of a key just before the escape delay",
       {{0, "\x1b[6"}, {kEscapeDelayMs - 1, "~"}},
       {0x5100}},
      {"more than one read holds", {{0, paste}}, std::vector<uint16_t>(300, 0x1E61)},
  };
  testing::CursesOnPipe curses("xterm-256color");
  ASSERT_TRUE(curses.Ok());
  const TerminalDescription description = TerminalDescription::Current();
  for (const Case& c : cases) {
    KeyReader reader([&] { return TerminalKeySequences(description); }, DecodeUtf8, kEscapeDelayMs);
    std::vector<PcKey> out;
    auto expireUntil = [&](uint64_t now) {
      while (reader.Holding() && reader.ExpiresAt() <= now) reader.Expire(reader.ExpiresAt(), out);
      if (!reader.Holding()) reader.Flush(out);
    };
    uint64_t now = 1000;
    for (const Chunk& chunk : c.chunks) {
      now += static_cast<uint64_t>(chunk.afterMs);
      expireUntil(now);
      reader.Arrive(reinterpret_cast<const uint8_t*>(chunk.bytes.data()), chunk.bytes.size(), now,
                    out);
    }
    expireUntil(UINT64_MAX / 2);
    EXPECT_EQ(Hex(out), Hex(c.keys)) << c.name;
  }
}

// Bytes typed while the terminal was asked its question at the start come
// first, before what is read afterwards, as keys like any other.
TEST(TerminalKeys, BytesReadBeforeTheStartAreReadFirst) {
  testing::CursesOnPipe curses("xterm-256color");
  ASSERT_TRUE(curses.Ok());
  TerminalKeys keys(curses.InputFd(), TerminalDescription::Current());
  keys.Unread("a\x1b[6");
  EXPECT_TRUE(keys.Holding());
  curses.Type("~b");
  std::vector<PcKey> out;
  keys.ReadAvailable(out);
  EXPECT_EQ(Hex(out), Hex(std::vector<uint16_t>{0x1E61, 0x5100, 0x3062}));
  EXPECT_FALSE(keys.Holding());
}

// Every sequence of the description and of our definitions, looked up in our
// table and in the curses reader's, has the same code: the same terminfo keys
// with the same codes and precedence, the same refusals, so that the decoder
// is handed what that reader would hand it.
class SequencesAsCurses : public ::testing::TestWithParam<const char*> {};

TEST_P(SequencesAsCurses, EverySequenceHasTheSameCode) {
  testing::CursesOnPipe curses(GetParam());
  if (!curses.Ok()) GTEST_SKIP() << "no terminfo entry for " << GetParam();
  const TerminalDescription description = TerminalDescription::Current();
  KeySequences ours = TerminalKeySequences(description);
  keypad(stdscr, TRUE);
  ForEachKeyDefinition(description, [](std::string_view sequence, int code) {
    define_key(std::string(sequence).c_str(), code);
  });
  std::set<std::string> sequences;
  for (const std::string& sequence : ours.Sequences()) sequences.insert(sequence);
  auto collect = [&](int from, int to) {
    for (int code = from; code < to; ++code)
      for (int count = 0;; ++count) {
        char* sequence = keybound(code, count);
        if (sequence == nullptr) break;
        sequences.insert(sequence);
        std::free(sequence);
      }
  };
  collect(KEY_MIN, KEY_MAX + 512);    // the fixed codes, then those of extended names
  collect(0x1000, OwnKeyCode(9, 0));  // ours
  ASSERT_GT(sequences.size(), 200u);
  for (const std::string& sequence : sequences)
    EXPECT_EQ(ours.Defined(sequence), key_defined(sequence.c_str()))
        << Visible(sequence) << " under TERM=" << GetParam();
}

INSTANTIATE_TEST_SUITE_P(Terms, SequencesAsCurses,
                         ::testing::Values("xterm-256color", "xterm", "tmux-256color",
                                           "screen-256color", "screen", "linux",
                                           "rxvt-unicode-256color", "putty-256color",
                                           "konsole-256color", "st-256color", "xterm-direct",
                                           "kitty", "vt220", "ansi"),
                         testing::TermName());

}  // namespace
}  // namespace quire::host
