#include "bind/transliteration.h"

#include <dlfcn.h>
#include <iconv.h>
#include <locale.h>
// ICU's declarations and version only: the library itself is opened at run
// time, by the sonames of the version the headers describe.
#include <unicode/uchar.h>
#include <unicode/unorm2.h>
#include <unicode/uscript.h>
#include <unicode/utrans.h>
#include <unicode/uvernum.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <numeric>
#include <optional>

#include "bind/cp437.h"
#include "bind/source.h"
#include "bind/typography.h"

namespace quire::bind {

// ICU's headers rename every function with the version's suffix
// (u_charName_72): the name as a string comes from the same macros.
#define QUIRE_ICU_NAME_TEXT(name) #name
#define QUIRE_ICU_NAME(name) QUIRE_ICU_NAME_TEXT(name)

struct IcuLibrary {
  decltype(&utrans_openU) openTransliterator = nullptr;
  decltype(&utrans_transUChars) transliterate = nullptr;
  decltype(&u_charName) charName = nullptr;
  decltype(&u_charFromName) charFromName = nullptr;
  decltype(&u_charType) charType = nullptr;
  decltype(&u_hasBinaryProperty) hasProperty = nullptr;
  decltype(&uscript_getScript) script = nullptr;
  decltype(&unorm2_getNFCInstance) nfcInstance = nullptr;
  decltype(&unorm2_normalize) normalize = nullptr;
  UTransliterator* toLatin = nullptr;
  const UNormalizer2* nfc = nullptr;
};

namespace {

constexpr const char* kUcLibrary = "libicuuc.so." U_ICU_VERSION_SHORT;
constexpr const char* kI18nLibrary = "libicui18n.so." U_ICU_VERSION_SHORT;
// Compatibility forms to their plain letters (ﬁ, ℃, half-width kana);
// Cyrillic and Greek as their readers spell them in English (BGN and UNGEGN:
// Ключ is Klyuch, not Kljuc), every other script to Latin by ICU's default;
// then Latin to ASCII. The dot that BGN puts between t and s (to tell тс
// from ц) and modifier letters left over (the ʿ of Arabic transliteration)
// have no plain form and are dropped.
constexpr char16_t kToLatin[] =
    u"NFKC; Russian-Latin/BGN; [·] Remove; Greek-Latin/UNGEGN; Any-Latin; Latin-ASCII; "
    u"[:Lm:] Remove";

template <typename F>
bool Find(void* library, const char* name, F& function) {
  function = reinterpret_cast<F>(dlsym(library, name));
  return function != nullptr;
}

IcuLibrary* Open() {
  void* uc = dlopen(kUcLibrary, RTLD_NOW | RTLD_LOCAL);
  void* i18n = uc ? dlopen(kI18nLibrary, RTLD_NOW | RTLD_LOCAL) : nullptr;
  if (!i18n) return nullptr;
  static IcuLibrary icu;
  bool found = Find(i18n, QUIRE_ICU_NAME(utrans_openU), icu.openTransliterator) &&
               Find(i18n, QUIRE_ICU_NAME(utrans_transUChars), icu.transliterate) &&
               Find(uc, QUIRE_ICU_NAME(u_charName), icu.charName) &&
               Find(uc, QUIRE_ICU_NAME(u_charFromName), icu.charFromName) &&
               Find(uc, QUIRE_ICU_NAME(u_charType), icu.charType) &&
               Find(uc, QUIRE_ICU_NAME(u_hasBinaryProperty), icu.hasProperty) &&
               Find(uc, QUIRE_ICU_NAME(uscript_getScript), icu.script) &&
               Find(uc, QUIRE_ICU_NAME(unorm2_getNFCInstance), icu.nfcInstance) &&
               Find(uc, QUIRE_ICU_NAME(unorm2_normalize), icu.normalize);
  if (!found) return nullptr;
  UErrorCode status = U_ZERO_ERROR;
  UParseError where;
  icu.toLatin = icu.openTransliterator(kToLatin, static_cast<int32_t>(std::size(kToLatin) - 1),
                                       UTRANS_FORWARD, nullptr, 0, &where, &status);
  if (U_SUCCESS(status)) icu.nfc = icu.nfcInstance(&status);
  return U_SUCCESS(status) ? &icu : nullptr;
}

// --- UTF-16 for ICU ------------------------------------------------------

std::u16string ToUtf16(std::u32string_view text) {
  std::u16string out;
  for (char32_t c : text) {
    if (c >= 0x10000) {
      out.push_back(static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(c));
    }
  }
  return out;
}

std::u32string ToUtf32(std::u16string_view text) {
  std::u32string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] < 0xE000)
      c = 0x10000 + ((c - 0xD800) << 10) + (text[++i] - 0xDC00);
    out.push_back(c);
  }
  return out;
}

std::u32string Transliterated(const IcuLibrary& icu, std::u32string_view text) {
  std::u16string buffer = ToUtf16(text);
  // Latin forms are rarely more than a few times longer (a CJK character
  // becomes a syllable); the call says how much room it needed when short.
  for (std::size_t room = buffer.size() * 4 + 16;; room *= 2) {
    std::u16string work = buffer;
    work.resize(room);
    auto length = static_cast<int32_t>(buffer.size()), limit = length;
    UErrorCode status = U_ZERO_ERROR;
    icu.transliterate(icu.toLatin, work.data(), &length, static_cast<int32_t>(room), 0, &limit,
                      &status);
    if (status == U_BUFFER_OVERFLOW_ERROR && room < (1u << 20)) continue;
    if (U_FAILURE(status)) return std::u32string(text);
    work.resize(static_cast<std::size_t>(length));
    return ToUtf32(work);
  }
}

// The composed form of a letter and its combining marks, when it is one character.
std::optional<char32_t> Composed(const IcuLibrary& icu, std::u32string_view cluster) {
  std::u16string in = ToUtf16(cluster);
  char16_t out[16];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      icu.normalize(icu.nfc, in.data(), static_cast<int32_t>(in.size()), out, 16, &status);
  if (U_FAILURE(status)) return std::nullopt;
  std::u32string composed = ToUtf32(std::u16string_view(out, static_cast<std::size_t>(length)));
  if (composed.size() != 1) return std::nullopt;
  return composed[0];
}

// --- The C library's plain forms of symbols --------------------------------

// What iconv writes for one character in ASCII, in the C locale, whose
// table is part of the C library (another locale's tables may be missing
// on a machine, and would make a bind depend on its settings).
std::string IconvPlain(char32_t c) {
  static const iconv_t converter = iconv_open("ASCII//TRANSLIT", "UTF-32LE");
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
  if (converter == reinterpret_cast<iconv_t>(-1) || cLocale == locale_t{}) return {};
  char in[4] = {static_cast<char>(c & 0xFF), static_cast<char>((c >> 8) & 0xFF),
                static_cast<char>((c >> 16) & 0xFF), static_cast<char>(c >> 24)};
  char out[32];
  char* from = in;
  char* to = out;
  std::size_t inLeft = sizeof in, outLeft = sizeof out;
  locale_t previous = uselocale(cLocale);
  iconv(converter, nullptr, nullptr, nullptr, nullptr);
  std::size_t result = iconv(converter, &from, &inLeft, &to, &outLeft);
  uselocale(previous);
  std::string plain(out, static_cast<std::size_t>(to - out));
  // "?" is what iconv writes for a character it cannot transliterate.
  if (result == static_cast<std::size_t>(-1) || inLeft != 0 || plain.find('?') != std::string::npos)
    return {};
  return plain;
}

// --- One character's replacement --------------------------------------------

bool Printable(uint8_t b) {
  return b >= 0x20 && b != 0x7F;
}

// Glyphs of code page 437 that show a symbol it lacks (a check mark is the
// root sign's shape). Symbols only: a letter is never shown as another.
constexpr std::pair<char32_t, uint8_t> kSymbolLookAlikes[] = {
    {U'✓', 0xFB},  // check mark
    {U'✔', 0xFB},  // heavy check mark
};

// Code page 437 bytes for text already in Latin letters and ASCII, or nullopt
// when a character of it has no printable form.
std::optional<std::vector<uint8_t>> Cp437Of(std::u32string_view text) {
  std::vector<uint8_t> bytes;
  for (char32_t c : text) {
    std::optional<uint8_t> b = UnicodeToCp437(c);
    if (!b || !Printable(*b)) return std::nullopt;
    bytes.push_back(*b);
  }
  return bytes;
}

std::string Lowered(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool IsRegionalIndicator(char32_t c) {
  return c >= 0x1F1E6 && c <= 0x1F1FF;
}

// A character's Unicode name ("GRINNING FACE"), empty when unknown.
std::string Name(const IcuLibrary& icu, char32_t c) {
  char buffer[128];
  UErrorCode status = U_ZERO_ERROR;
  int32_t length =
      icu.charName(static_cast<UChar32>(c), U_UNICODE_CHAR_NAME, buffer, sizeof buffer, &status);
  return U_SUCCESS(status) && length > 0 ? std::string(buffer, static_cast<std::size_t>(length))
                                         : std::string();
}

// A heavy, rounded or dashed line of a drawing: the line of code page 437
// that it is a variant of, found by its name (BOX DRAWINGS HEAVY HORIZONTAL
// is drawn as BOX DRAWINGS LIGHT HORIZONTAL).
std::optional<uint8_t> PlainLine(const IcuLibrary& icu, std::string name) {
  if (name.rfind("BOX DRAWINGS ", 0) != 0) return std::nullopt;
  auto replace = [&](std::string_view from, std::string_view to) {
    for (std::size_t at; (at = name.find(from)) != std::string::npos;)
      name.replace(at, from.size(), to);
  };
  replace("HEAVY", "LIGHT");
  for (std::string_view variant : {"ARC ", "DOUBLE DASH ", "TRIPLE DASH ", "QUADRUPLE DASH "})
    replace(variant, "");
  UErrorCode status = U_ZERO_ERROR;
  UChar32 plain = icu.charFromName(U_UNICODE_CHAR_NAME, name.c_str(), &status);
  std::optional<uint8_t> b =
      U_SUCCESS(status) ? UnicodeToCp437(static_cast<char32_t>(plain)) : std::nullopt;
  return b && Printable(*b) ? b : std::nullopt;
}

// What stands for a character that nothing transliterates: its Unicode
// name in brackets, or its code when the name is unknown.
std::vector<uint8_t> Placeholder(const IcuLibrary* icu, char32_t c) {
  std::string name = icu ? Lowered(Name(*icu, c)) : std::string();
  if (name.empty()) name = CodeOf(c);
  std::string text = "[" + name + "]";
  return std::vector<uint8_t>(text.begin(), text.end());
}

// A symbol or sign: the C library's plain form (€ EUR, × x), else ICU's
// (± +/-, ℃ °C), else a look-alike glyph or line, else its name.
std::vector<uint8_t> SymbolForm(const IcuLibrary* icu, char32_t c) {
  if (std::string plain = IconvPlain(c); !plain.empty())
    return std::vector<uint8_t>(plain.begin(), plain.end());
  if (icu) {
    std::u32string latin = Transliterated(*icu, std::u32string(1, c));
    if (latin != std::u32string(1, c))
      if (auto bytes = Cp437Of(latin); bytes && !bytes->empty()) return *bytes;
  }
  for (auto [symbol, byte] : kSymbolLookAlikes)
    if (symbol == c) return {byte};
  if (icu)
    if (std::optional<uint8_t> line = PlainLine(*icu, Name(*icu, c))) return {*line};
  return Placeholder(icu, c);
}

// --- Runs of text -------------------------------------------------------------

enum class Kind : uint8_t {
  kKeep,  // its own byte, or its plain typographic form
  kDrop,  // nothing: an invisible format character, or a control character
  kSoft,  // a control-range glyph of a document: the plain form where there is one
  kNeed,  // no form: transliterated or named
};

struct Cluster {
  std::size_t first = 0, count = 1;  // a character and its combining marks
  Kind kind = Kind::kKeep;
  std::vector<uint8_t> bytes;
  bool counted = false;  // replaced, for the tally
};

// Joiners, variation selectors, emoji skin tones and the like, which only
// change how the characters around them look.
bool Invisible(const IcuLibrary* icu, char32_t c) {
  if (icu)
    return icu->hasProperty(static_cast<UChar32>(c), UCHAR_DEFAULT_IGNORABLE_CODE_POINT) ||
           icu->hasProperty(static_cast<UChar32>(c), UCHAR_EMOJI_MODIFIER);
  return (c >= 0x200B && c <= 0x200F) || (c >= 0x2060 && c <= 0x2064) ||
         (c >= 0xFE00 && c <= 0xFE0F) || c == 0xFEFF || (c >= 0x1F3FB && c <= 0x1F3FF) ||
         (c >= 0xE0000 && c <= 0xE0FFF);
}

bool IsControl(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

Cluster Classify(std::u32string_view text, std::size_t first, std::size_t count,
                 const ConvertOptions& options, const IcuLibrary* icu) {
  Cluster k{first, count, Kind::kKeep, {}, false};
  char32_t c = text[first];
  if (count == 1 && c >= 0x20 && c < 0x7F) {
    k.bytes = {static_cast<uint8_t>(c)};  // ASCII, the most of most texts
    return k;
  }
  if (count > 1) {
    // A letter and its marks: the composed letter, where code page 437 has it.
    std::optional<char32_t> composed =
        icu ? Composed(*icu, text.substr(first, count)) : std::nullopt;
    std::optional<uint8_t> b = composed ? UnicodeToCp437(*composed) : std::nullopt;
    if (b && Printable(*b)) {
      k.bytes = {*b};
    } else {
      k.kind = Kind::kNeed;
    }
    return k;
  }
  if (IsControl(c)) {
    k.kind = Kind::kDrop;
    k.counted = true;
  } else if (const PlainForm* plain = options.plainTypography ? FindPlainForm(c) : nullptr) {
    k.bytes.assign(plain->plain.begin(), plain->plain.end());
  } else if (Invisible(icu, c)) {
    k.kind = Kind::kDrop;
  } else if (std::optional<uint8_t> b = UnicodeToCp437(c)) {
    k.bytes = {*b};
    if (!Printable(*b) && options.plainControlGlyphs) k.kind = Kind::kSoft;
  } else {
    k.kind = Kind::kNeed;
  }
  return k;
}

// The general category as a mask (U_GET_GC_MASK, through the loaded library).
uint32_t Category(const IcuLibrary& icu, char32_t c) {
  return U_MASK(icu.charType(static_cast<UChar32>(c)));
}

bool IsLetter(const IcuLibrary& icu, char32_t c) {
  return (Category(icu, c) & U_GC_L_MASK) != 0;
}

// A letter's script, when it is one that a word may be written in besides
// Latin (whose letters code page 437 keeps as they are).
UScriptCode WordScript(const IcuLibrary& icu, char32_t c) {
  UErrorCode status = U_ZERO_ERROR;
  UScriptCode script = icu.script(static_cast<UChar32>(c), &status);
  if (U_FAILURE(status) || script == USCRIPT_LATIN || script == USCRIPT_COMMON ||
      script == USCRIPT_INHERITED)
    return USCRIPT_INVALID_CODE;
  return script;
}

// A script that a text needs transliterated is transliterated in all of it:
// its letters that code page 437 has (the α and ε of a Greek text) go with
// the others, so that no word is left half in its script.
void WidenToScripts(std::u32string_view text, std::vector<Cluster>& clusters,
                    const IcuLibrary& icu) {
  std::vector<UScriptCode> needed;
  for (const Cluster& k : clusters) {
    char32_t c = text[k.first];
    if (k.kind != Kind::kNeed || !IsLetter(icu, c)) continue;
    UScriptCode script = WordScript(icu, c);
    if (script != USCRIPT_INVALID_CODE &&
        std::find(needed.begin(), needed.end(), script) == needed.end())
      needed.push_back(script);
  }
  if (needed.empty()) return;
  for (Cluster& k : clusters) {
    char32_t c = text[k.first];
    if (k.kind == Kind::kKeep && IsLetter(icu, c) &&
        std::find(needed.begin(), needed.end(), WordScript(icu, c)) != needed.end())
      k.kind = Kind::kNeed;
  }
}

// Letters, marks and digits, which ICU transliterates as words.
bool IsWordCharacter(const IcuLibrary& icu, char32_t c) {
  return (Category(icu, c) & (U_GC_L_MASK | U_GC_M_MASK | U_GC_N_MASK)) != 0;
}

void Append(Cp437Text& out, const std::vector<uint8_t>& bytes, std::size_t from) {
  out.bytes.insert(out.bytes.end(), bytes.begin(), bytes.end());
  out.from.insert(out.from.end(), bytes.size(), from);
}

// A run of letters through ICU; what is left without a form after it goes
// the way of a symbol.
void LetterRun(std::u32string_view text, std::size_t first, std::size_t last, const IcuLibrary& icu,
               Cp437Text& out) {
  std::u32string latin = Transliterated(icu, text.substr(first, last - first));
  for (char32_t c : latin) {
    std::optional<uint8_t> b = UnicodeToCp437(c);
    Append(out, b && Printable(*b) ? std::vector<uint8_t>{*b} : SymbolForm(&icu, c), first);
  }
}

// Without ICU: each character's plain form from the C library, or its code;
// combining marks are dropped.
void Fallback(std::u32string_view text, const Cluster& k, Cp437Text& out) {
  char32_t c = text[k.first];
  std::optional<uint8_t> b = UnicodeToCp437(c);
  if (k.count > 1 && b && Printable(*b)) {
    Append(out, {*b}, k.first);
    return;
  }
  std::string plain = IconvPlain(c);
  if (!plain.empty()) {
    Append(out, std::vector<uint8_t>(plain.begin(), plain.end()), k.first);
  } else {
    Append(out, SymbolForm(nullptr, c), k.first);
    out.missingLibrary = true;
  }
}

// A control-range glyph of a document: the transliterator's plain form
// where it has one (→ is ->), else its own byte.
void Soft(std::u32string_view text, Cluster& k, const IcuLibrary* icu, Cp437Text& out) {
  std::optional<std::vector<uint8_t>> plain;
  if (icu) {
    std::u32string latin = Transliterated(*icu, text.substr(k.first, 1));
    if (latin != text.substr(k.first, 1)) plain = Cp437Of(latin);
  }
  k.counted = plain && !plain->empty();
  Append(out, k.counted ? *plain : k.bytes, k.first);
}

// What stands for the cluster at `i`, which has no form: a run of letters
// transliterated together, a flag, or a symbol. Returns the last cluster used.
std::size_t Needed(std::u32string_view text, std::vector<Cluster>& clusters, std::size_t i,
                   const IcuLibrary* icu, Cp437Text& out) {
  Cluster& k = clusters[i];
  k.counted = true;
  char32_t c = text[k.first];
  if (!icu) {
    Fallback(text, k, out);
    return i;
  }
  auto needs = [&](std::size_t j, auto kind) {
    return j < clusters.size() && clusters[j].kind == Kind::kNeed && kind(text[clusters[j].first]);
  };
  auto word = [&](char32_t d) { return IsWordCharacter(*icu, d); };
  if (word(c)) {
    std::size_t j = i + 1;
    while (needs(j, word)) clusters[j++].counted = true;
    LetterRun(text, k.first, j < clusters.size() ? clusters[j].first : text.size(), *icu, out);
    return j - 1;
  }
  if (IsRegionalIndicator(c) && needs(i + 1, IsRegionalIndicator)) {
    // Two regional indicators are a country's flag, named by its code.
    std::string flag = "[flag ";
    flag += static_cast<char>('A' + (c - 0x1F1E6));
    flag += static_cast<char>('A' + (text[clusters[i + 1].first] - 0x1F1E6));
    flag += "]";
    Append(out, std::vector<uint8_t>(flag.begin(), flag.end()), k.first);
    clusters[i + 1].counted = true;
    return i + 1;
  }
  Append(out, SymbolForm(icu, c), k.first);
  return i;
}

}  // namespace

const IcuLibrary* LoadIcu() {
  static const IcuLibrary* const icu = Open();
  return icu;
}

std::string IcuPackage() {
  return "libicu" U_ICU_VERSION_SHORT;
}

Cp437Text ToCp437(std::u32string_view text, const ConvertOptions& options, const IcuLibrary* icu) {
  std::vector<Cluster> clusters;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t count = 1;
    if (!IsCombining(text[i]))
      while (i + count < text.size() && IsCombining(text[i + count])) ++count;
    clusters.push_back(Classify(text, i, count, options, icu));
    i += count;
  }
  if (icu) WidenToScripts(text, clusters, *icu);
  Cp437Text out;
  for (std::size_t i = 0; i < clusters.size(); ++i) {
    if (clusters[i].kind == Kind::kKeep) {
      Append(out, clusters[i].bytes, clusters[i].first);
    } else if (clusters[i].kind == Kind::kSoft) {
      Soft(text, clusters[i], icu, out);
    } else if (clusters[i].kind == Kind::kNeed) {
      i = Needed(text, clusters, i, icu, out);
    }
  }
  for (const Cluster& k : clusters)
    if (k.counted)
      for (std::size_t n = 0; n < k.count; ++n) out.replaced.push_back(k.first + n);
  return out;
}

Cp437Text ToCp437(std::u32string_view text, const ConvertOptions& options) {
  // Printable ASCII, the most of most texts, stands as it is.
  if (std::all_of(text.begin(), text.end(), [](char32_t c) { return c >= 0x20 && c < 0x7F; })) {
    Cp437Text out;
    out.bytes.reserve(text.size());
    for (char32_t c : text) out.bytes.push_back(static_cast<uint8_t>(c));
    out.from.resize(text.size());
    std::iota(out.from.begin(), out.from.end(), std::size_t{0});
    return out;
  }
  // Most texts are ASCII and code page 437 alone: they never load ICU.
  bool plain = std::all_of(text.begin(), text.end(), [&](char32_t c) {
    std::optional<uint8_t> b = UnicodeToCp437(c);
    return (b && Printable(*b)) || (options.plainTypography && FindPlainForm(c));
  });
  return ToCp437(text, options, plain ? nullptr : LoadIcu());
}

std::vector<uint8_t> DocumentText(std::string_view utf8, bool verbatim, Diagnostics& diagnostics,
                                  const std::function<Location(char32_t c, int nth)>& place) {
  std::u32string text;
  for (std::size_t at = 0; at < utf8.size();) {
    Utf8Char u = DecodeUtf8(utf8, at);
    at += u.length;
    text.push_back(u.value == '\t' || u.value == '\n' ? U' ' : u.value);
  }
  Cp437Text t = ToCp437(text, {.plainTypography = true, .plainControlGlyphs = !verbatim});
  CharacterTally& tally = diagnostics.Characters();
  for (std::size_t i : t.replaced) {
    Location at;
    if (tally.Total() == 0)
      at = place(text[i],
                 static_cast<int>(std::count(
                     text.begin(), text.begin() + static_cast<std::ptrdiff_t>(i), text[i])));
    tally.Count(text[i], at);
  }
  if (t.missingLibrary) tally.NoteMissingLibrary();
  return std::move(t.bytes);
}

std::vector<uint8_t> NameText(std::string_view utf8) {
  std::u32string text;
  for (std::size_t at = 0; at < utf8.size();) {
    Utf8Char u = DecodeUtf8(utf8, at);
    at += u.length;
    text.push_back(u.valid ? u.value : U'?');
  }
  return ToCp437(text, {.plainTypography = true}).bytes;
}

uint8_t ToCp437Cell(char32_t c) {
  if (std::optional<uint8_t> b = UnicodeToCp437(c)) return *b;
  Cp437Text t = ToCp437(std::u32string_view(&c, 1), {.plainTypography = true});
  return t.bytes.size() == 1 ? t.bytes[0] : uint8_t{'?'};
}

// --- The tally ---------------------------------------------------------------

void CharacterTally::Count(char32_t c, Location at) {
  if (total_++ == 0) first_ = at;
  order_.emplace(c, order_.size());
  ++counts_[c];
}

std::vector<std::string> CharacterTally::Summary() const {
  if (total_ == 0) return {};
  constexpr std::size_t kListed = 10;
  std::vector<std::pair<char32_t, std::size_t>> frequent(counts_.begin(), counts_.end());
  std::stable_sort(frequent.begin(), frequent.end(), [&](const auto& a, const auto& b) {
    return a.second != b.second ? a.second > b.second : order_.at(a.first) < order_.at(b.first);
  });
  std::string text = Thousands(total_) + (total_ == 1 ? " character" : " characters") +
                     " without a code page 437 form " + (total_ == 1 ? "was" : "were") +
                     " transliterated or replaced";
  text += frequent.size() > kListed ? "; the " + std::to_string(kListed) + " most frequent of " +
                                          Thousands(frequent.size()) + ": "
                                    : ": ";
  frequent.resize(std::min(frequent.size(), kListed));
  for (std::size_t i = 0; i < frequent.size(); ++i) {
    auto [c, n] = frequent[i];
    text += (i ? ", " : "") + Describe(c) + " " + (n == 1 ? "once" : Thousands(n) + " times");
  }
  text += " (--characters strict makes each one a fault)";
  std::vector<std::string> summary{text};
  if (missingLibrary_) {
    summary.push_back("the transliteration library (" + std::string(kI18nLibrary) +
                      ") is not installed: letters of other scripts are written as their codes; "
                      "install the package " +
                      IcuPackage() + " to have them transliterated");
  }
  return summary;
}

void Diagnostics::SumUpCharacters() {
  for (const std::string& w : characters_.Summary()) Warning(characters_.First(), w);
  characters_ = CharacterTally();
}

}  // namespace quire::bind
