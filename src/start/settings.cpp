/*
 * Builds one Settings value from a lookup function that the caller hands in. A setting that can be
 * refused is parsed, then either stored or answered with one line in `refusal`; the first refusal
 * ends that chain and the choices after it keep their defaults. The printer, the directories and
 * the home are read whether or not a choice was refused. Nothing is thrown or printed here, so the
 * caller has to look at `refusal`.
 */
#include "start/settings.h"

#include <strings.h>

#include <array>

#include "host/state_files.h"

namespace quire::start {

namespace {

using Getenv = std::function<const char*(const char*)>;

template <typename T>
struct Choice {
  const char* name;
  T value;
};

// The value of `setting` among `choices` (case does not matter, as for
// QUIRE_ADAPTER); unset or empty gives the first choice.
template <typename T, std::size_t N>
std::optional<T> Choose(const char* setting, const char* value,
                        const std::array<Choice<T>, N>& choices, std::string& refusal) {
  // The first row is the default, so the order of a table matters: QUIRE_REMEMBER unset gives
  // false, QUIRE_EXPORT unset gives Cp437.
  if (value == nullptr || *value == '\0') return choices[0].value;
  for (const Choice<T>& choice : choices)
    if (strcasecmp(value, choice.name) == 0) return choice.value;
  // QUIRE_REMEMBER=yes is refused with: quire: QUIRE_REMEMBER "yes" is not one of 0, 1
  refusal = std::string("quire: ") + setting + " \"" + value + "\" is not one of ";
  for (std::size_t i = 0; i < N; ++i) refusal += (i ? ", " : "") + std::string(choices[i].name);
  return std::nullopt;
}

constexpr std::array<Choice<bool>, 2> kRemember = {{{"0", false}, {"1", true}}};
constexpr std::array<Choice<pc::TextForm>, 2> kExport = {{
    {"cp437", pc::TextForm::Cp437},
    {"utf8", pc::TextForm::Utf8},
}};

// `value` as `parse` reads it, into `into`; false, with the refusal that
// `refused` words, for a value it does not know.
template <typename T, typename Parse, typename Refused>
bool Take(const char* value, Parse parse, Refused refused, T& into, std::string& refusal) {
  std::optional<T> read = parse(value);
  // `into` is written only after a successful parse, so a refused setting keeps the default it
  // had.
  if (!read) {
    refusal = refused(value);
    return false;
  }
  into = *read;
  return true;
}

std::string BadEmsPages(const char* value) {
  return std::string("quire: QUIRE_EMS_PAGES \"") + value +
         "\" is not a number of pages from 0 to 32767";
}

// The settings that refuse a value, in the order their refusals are told.
bool ReadChoices(const Getenv& getenv, Settings& s) {
  std::string& r = s.refusal;
  // The || stops at the first refusal, so a later one cannot overwrite the line in `r`.
  if (!Take(getenv("QUIRE_ADAPTER"), host::ParseAdapterSetting, host::BadAdapterMessage, s.adapter,
            r) ||
      !Take(getenv("QUIRE_ALIGN"), host::ParseAlignSetting, host::BadAlignMessage, s.host.alignment,
            r) ||
      !Take(getenv("QUIRE_COLOURS"), host::ParseColoursSetting, host::BadColoursMessage,
            s.host.colours, r))
    return false;
  auto remember = Choose("QUIRE_REMEMBER", getenv("QUIRE_REMEMBER"), kRemember, r);
  if (!remember) return false;
  s.options.rememberPlace = *remember;
  auto exportForm = Choose("QUIRE_EXPORT", getenv("QUIRE_EXPORT"), kExport, r);
  if (!exportForm) return false;
  s.options.exportForm = *exportForm;
  return Take(getenv("QUIRE_EMS_PAGES"), host::EmsPages, BadEmsPages, s.host.emsPages, r);
}

// A std::string must not be built from a null pointer; an unset variable becomes the empty string.
std::string Text(const char* value) {
  return value != nullptr ? value : "";
}

}  // namespace

Settings ReadSettings(const Getenv& getenv) {
  Settings s;
  if (const char* named = getenv("QUIRE_PUBLICATION"); named != nullptr && *named != '\0')
    s.publication = named;
  // The result can be dropped: `refusal` already tells a failure, and the settings below do not
  // depend on it.
  ReadChoices(getenv, s);
  s.host.printer = host::ParsePrinterSetting(getenv("QUIRE_PRINTER"));
  s.host.swapDirectory = host::SwapDirectory(getenv("QUIRE_SWAP_DIR"), getenv("TMPDIR"));
  s.host.stateDirectory = host::StateDirectory(getenv("XDG_STATE_HOME"), getenv("HOME"));
  s.host.dataDirectories = Text(getenv("XDG_DATA_DIRS"));
  s.host.home = Text(getenv("HOME"));
  return s;
}

}  // namespace quire::start
