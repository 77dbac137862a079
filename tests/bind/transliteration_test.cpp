// Characters without a code page 437 form: each script and kind of symbol
// transliterated or named, what code page 437 has kept, the one summary
// warning, and what "--characters strict" keeps of the per-character faults.
#include "bind/transliteration.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "bind/cp437.h"
#include "bind_helpers.h"

namespace quire::bind {
namespace {

using testing::BindMarkdown;
using testing::DumpedLines;
using Lines = std::vector<std::string>;

std::u32string Utf32(std::string_view utf8) {
  std::u32string out;
  for (std::size_t at = 0; at < utf8.size();) {
    Utf8Char u = DecodeUtf8(utf8, at);
    at += u.length;
    out.push_back(u.value);
  }
  return out;
}

// The result as the screen shows it, in UTF-8, for readable expectations.
std::string Shown(const Cp437Text& t) {
  std::string out;
  for (uint8_t b : t.bytes) out += Cp437ToUtf8(b);
  return out;
}

struct Case {
  const char* kind;
  const char* in;
  const char* out;
  std::size_t replaced;  // characters counted for the summary
};

const IcuLibrary* Icu() {
  const IcuLibrary* icu = LoadIcu();
  EXPECT_NE(icu, nullptr) << "ICU (" << IcuPackage()
                          << ") is not installed; tools/deps.sh installs it";
  return icu;
}

TEST(Transliteration, EachScriptAndSymbolKind) {
  const Case cases[] = {
      {"Cyrillic", "Установка программы", "Ustanovka programmy", 18},
      {"Cyrillic as English readers spell it", "Ключ, щука, устанавливается",
       "Klyuch, shchuka, ustanavlivayetsya", 23},
      {"Cyrillic hard and soft signs", "Съешь", "S\"yesh'", 5},
      {"Greek", "Ελληνικά", "Ellinika", 8},
      {"Greek letters that code page 437 has go with the others", "Σοφία με τα", "Sofia me ta", 9},
      {"Greek letters of code page 437 alone stay", "α + π", "α + π", 0},
      {"Chinese", "中文", "zhong wen", 2},
      {"Japanese kana", "ひらがな カタカナ", "hiragana katakana", 8},
      {"Japanese kanji (read as Chinese)", "日本語", "ri ben yu", 3},
      {"Korean", "한국어", "hangug-eo", 3},
      {"Arabic (its ayin dropped)", "مرحبا بالعالم", "mrhba balalm", 12},
      {"Hebrew", "עברית", "'bryt", 5},
      {"Devanagari", "हिन्दी", "hindi", 6},
      {"multiplication sign", "2×3", "2x3", 1},
      {"euro sign", "5 €", "5 EUR", 1},
      {"arrow in prose", "a → b ← c ↔ d", "a -> b <- c <-> d", 3},
      {"check mark, a look-alike glyph", "✓ done ✔", "√ done √", 2},
      {"trade mark", "quire™", "quire(TM)", 1},
      {"compatibility forms", "ﬁne ℃ ①", "fine °C 1", 3},
      {"heavy and rounded lines", "┏━┓ ╭╮", "┌─┐ ┌┐", 5},
      {"emoji, its name", "hi 😀", "hi [grinning face]", 1},
      {"emoji with skin tone and variation selector", "👍🏽 ❤️",
       "[thumbs up sign] [heavy black heart]", 2},
      {"flag", "🇩🇪", "[flag DE]", 2},
      {"joined emoji", "👨‍👩‍👧", "[man][woman][girl]", 3},
      {"combining mark composed", "e\u0301t\u00E9", "été", 0},
      {"combining mark without a composed form", "q\u0301", "q", 2},
      {"Latin letters code page 437 lacks", "Øresund, Łódź, ø", "Oresund, Lódz, o", 4},
      {"code page 437's own characters stay", "≥ ½ ß µ Ω é ░▒▓ ╔═╗ ¿ƒ£", "≥ ½ ß µ Ω é ░▒▓ ╔═╗ ¿ƒ£",
       0},
      {"typography, not counted", "“q” — …", "\"q\" -- ...", 0},
      {"control character dropped", "a\u0085b", "ab", 1},
  };
  const IcuLibrary* icu = Icu();
  ASSERT_NE(icu, nullptr);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    Cp437Text t = ToCp437(Utf32(c.in), {.plainTypography = true, .plainControlGlyphs = true}, icu);
    EXPECT_EQ(Shown(t), c.out);
    EXPECT_EQ(t.replaced.size(), c.replaced);
    EXPECT_FALSE(t.missingLibrary);
    ASSERT_EQ(t.from.size(), t.bytes.size());
  }
}

TEST(Transliteration, ControlGlyphsKeptWhereTextIsVerbatim) {
  // Without the plain forms of control-range glyphs (code, plain text, the
  // source format) an arrow keeps its byte, 26.
  Cp437Text t = ToCp437(Utf32("a → b"), {}, Icu());
  EXPECT_EQ(t.bytes, (std::vector<uint8_t>{'a', ' ', 26, ' ', 'b'}));
  EXPECT_TRUE(t.replaced.empty());
  // A drawing keeps one cell for each character.
  EXPECT_EQ(ToCp437Cell(U'×'), 'x');
  EXPECT_EQ(ToCp437Cell(U'━'), 0xC4);
  EXPECT_EQ(ToCp437Cell(U'😀'), '?');
  EXPECT_EQ(ToCp437Cell(U'♥'), 3);
}

TEST(Transliteration, WithoutTheLibraryTheCLibraryAndCodes) {
  struct Fallback {
    const char* in;
    const char* out;
    bool missing;
  };
  const Fallback cases[] = {
      {"5 € × 2", "5 EUR x 2", false}, {"日本", "[U+65E5][U+672C]", true},
      {"😀", "[U+1F600]", true},        {"e\u0301", "e", false},  // the mark is dropped
      {"Привет", "Privet", false},
  };
  for (const Fallback& c : cases) {
    SCOPED_TRACE(c.in);
    Cp437Text t = ToCp437(Utf32(c.in), {.plainTypography = true}, nullptr);
    EXPECT_EQ(Shown(t), c.out);
    EXPECT_EQ(t.missingLibrary, c.missing);
  }
  CharacterTally tally;
  tally.Count(U'日', {3, 7});
  tally.NoteMissingLibrary();
  EXPECT_EQ(tally.Summary(),
            (std::vector<std::string>{
                "1 character without a code page 437 form was transliterated or replaced: '日' "
                "(U+65E5) once (--characters strict makes each one a fault)",
                "the transliteration library (libicui18n.so." + IcuPackage().substr(6) +
                    ") is not installed: letters of other scripts are written as their codes; "
                    "install the package " +
                    IcuPackage() + " to have them transliterated"}));
}

TEST(Transliteration, OneSummaryWarning) {
  // Eleven different characters, one of them three times, in a heading and
  // a paragraph: one warning at the first, naming the ten most frequent.
  auto out = BindMarkdown("# Ж\n\nз и й €€€ κ λ ✓ 😀 漢 字\n");
  ASSERT_TRUE(out.bound);
  EXPECT_EQ(out.messages,
            (std::vector<std::string>{
                "t.md:1:3: warning: 13 characters without a code page 437 form were "
                "transliterated or replaced; the 10 most frequent of 11: '€' (U+20AC) 3 times, "
                "'Ж' (U+0416) once, 'з' (U+0437) once, 'и' (U+0438) once, 'й' (U+0439) once, "
                "'κ' (U+03BA) once, 'λ' (U+03BB) once, '✓' (U+2713) once, '😀' (U+1F600) once, "
                "'漢' (U+6F22) once (--characters strict makes each one a fault)"}));
  EXPECT_EQ(DumpedLines(out.bound->image),
            (Lines{"{b}ZH{/b}", "══", "", "z i y EUREUREUR k l √ [grinning face] han zi"}));

  // A document without such characters has no warning.
  EXPECT_TRUE(
      BindMarkdown("# A\n\nNothing to say \xE2\x80\x94 but curly \xE2\x80\x9Cquotes\xE2\x80\x9D.\n")
          .messages.empty());
}

TEST(Transliteration, StrictKeepsEachFault) {
  // The front matter key: each character a fault at its place, nothing bound.
  auto md = BindMarkdown("---\ncharacters: strict\n---\nЖ €\n");
  EXPECT_FALSE(md.bound);
  EXPECT_EQ(md.messages,
            (std::vector<std::string>{"t.md:4:1: 'Ж' (U+0416) has no code page 437 form",
                                      "t.md:4:3: '€' (U+20AC) has no code page 437 form"}));
  // The source format is strict by default and takes @characters transliterate.
  auto strict = testing::BindText("@title T\nЖ €\n");
  EXPECT_EQ(strict.messages,
            (std::vector<std::string>{"t.qsrc:2:1: 'Ж' (U+0416) has no code page 437 form",
                                      "t.qsrc:2:3: '€' (U+20AC) has no code page 437 form"}));
  auto loose = testing::BindText("@characters transliterate\n@title Ж\nЖ {b}€{/b} → ♪\n");
  EXPECT_EQ(loose.messages,
            (std::vector<std::string>{
                "t.qsrc:3:14: byte 13 cannot stand in a text line (it ends the line)"}));
  auto fine = testing::BindText("@characters transliterate\n@title Ж\nЖ {b}€{/b} →\n");
  ASSERT_TRUE(fine.bound) << fine.messages[0];
  EXPECT_EQ(fine.warnings, (std::vector<std::string>{
                               "t.qsrc:2:8: warning: 3 characters without a code page 437 form "
                               "were transliterated or replaced: 'Ж' (U+0416) 2 times, '€' "
                               "(U+20AC) once (--characters strict makes each one a fault)"}));
  testing::Opened o(fine.bound->image);
  EXPECT_EQ(o.Record().Title().view(), "ZH");
  // The source format keeps its glyphs as written: the arrow is byte 26.
  EXPECT_EQ(o.Decode(1),
            "ZH " + testing::Cp({6}) + "EUR" + testing::Cp({5}) + " " + testing::Cp({26}));
  EXPECT_EQ(testing::BindText("@characters loose\nx\n").messages,
            (std::vector<std::string>{"t.qsrc:1:13: @characters takes strict or transliterate"}));
}

// Real text in four scripts, laid out as a book (the fixtures are small
// documents written for this test).
TEST(Transliteration, RealDocuments) {
  struct Document {
    const char* file;
    Lines lines;
  };
  const Document documents[] = {
      {"russian.md",
       {"{b}Ustanovka{/b}", "═════════", "",
        "Programma ustanavlivayetsya odnoy komandoy. Vam ponadobitsya tol'ko terminal",
        "i 64 kilobayta pamyati.", "", "{b}Nastroyka{/b}", "─────────", "",
        "Fayl nastroyek nakhoditsya v domashnem kataloge."}},
      // Kanji are read as Chinese, and words are not spaced.
      {"japanese.md",
       {"{b}insutoru{/b}", "════════", "", "konopuroguramuha yitsunokomandodeinsutorudekimasu."}},
      {"greek.md",
       {"{b}Enkatastasi{/b}", "═══════════", "",
        "To programma enkathistatai me mia entoli. Ta archeia tou einai mikra: 64 KB."}},
      {"arabic.md", {"{b}altthbyt{/b}", "════════", "", "ytm tthbyt albrnamj bamr wahd."}},
  };
  for (const Document& d : documents) {
    SCOPED_TRACE(d.file);
    Diagnostics diagnostics(d.file);
    auto bound = BindSourceFile(
        std::filesystem::path(QUIRE_SOURCE_DIR) / "tests/bind/texts" / d.file, diagnostics);
    ASSERT_TRUE(bound) << diagnostics.All()[0];
    EXPECT_EQ(DumpedLines(bound->image), d.lines);
    ASSERT_EQ(diagnostics.Warnings().size(), 1u);
    EXPECT_NE(diagnostics.Warnings()[0].find("were transliterated or replaced"), std::string::npos);
  }
}

}  // namespace
}  // namespace quire::bind
