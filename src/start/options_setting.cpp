/*
 * Looks up two environment variables through the caller's lookup function and matches each against
 * a fixed table of names to fill pc::Options. The first value that matches no name ends the parse,
 * so a bad second setting is not reported alongside a bad first one.
 */
#include "host/options_setting.h"

#include <strings.h>

#include <array>

namespace quire::host {

namespace {

template <typename T>
struct Choice {
  const char* name;
  T value;
};

// The value of `setting` among `choices` (case does not matter, as for
// QUIRE_ADAPTER); unset or empty gives the first choice.
template <typename T, std::size_t N>
std::optional<T> Choose(const char* setting, const char* value,
                        const std::array<Choice<T>, N>& choices, std::string& error) {
  if (value == nullptr || *value == '\0') return choices[0].value;
  for (const Choice<T>& choice : choices)
    if (strcasecmp(value, choice.name) == 0) return choice.value;
  // QUIRE_REMEMBER=yes gives: quire: QUIRE_REMEMBER "yes" is not one of 0, 1
  error = std::string("quire: ") + setting + " \"" + value + "\" is not one of ";
  for (std::size_t i = 0; i < N; ++i) error += (i ? ", " : "") + std::string(choices[i].name);
  return std::nullopt;
}

// Order matters in both tables: the first entry is the default, here false and below Cp437.
constexpr std::array<Choice<bool>, 2> kRemember = {{{"0", false}, {"1", true}}};
constexpr std::array<Choice<pc::TextForm>, 2> kExport = {{
    {"cp437", pc::TextForm::Cp437},
    {"utf8", pc::TextForm::Utf8},
}};

}  // namespace

std::optional<pc::Options> ParseOptions(const std::function<const char*(const char*)>& getenv,
                                        std::string& error) {
  pc::Options options;
  auto remember = Choose("QUIRE_REMEMBER", getenv("QUIRE_REMEMBER"), kRemember, error);
  // This tests whether a choice was made, not the choice itself: "0" yields an optional holding
  // false, which passes.
  if (!remember) return std::nullopt;
  auto exportForm = Choose("QUIRE_EXPORT", getenv("QUIRE_EXPORT"), kExport, error);
  if (!exportForm) return std::nullopt;
  options.rememberPlace = *remember;
  options.exportForm = *exportForm;
  return options;
}

}  // namespace quire::host
