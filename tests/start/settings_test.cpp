// The reader's settings read from a given environment: each QUIRE_* value,
// its default when unset or empty, and the one line that refuses a value.
#include "start/settings.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace quire::start {
namespace {

using Environment = std::map<std::string, std::string>;

// Gives ReadSettings a lookup into `env` in place of the process environment, so a test neither
// sees nor changes real variables. The pointers handed out point into the map's own strings, so
// `env` must stay alive and unchanged while ReadSettings runs.
Settings Read(const Environment& env) {
  return ReadSettings([&](const char* name) -> const char* {
    auto it = env.find(name);
    // A missing name gives null and a name set to "" gives an empty string, so the tables can try
    // unset and empty as two different inputs.
    return it == env.end() ? nullptr : it->second.c_str();
  });
}

// Names the failing row by its environment. The map is sorted, so the pairs come out by name:
// "QUIRE_ALIGN=middle QUIRE_COLOURS=many ". An empty environment would print as nothing at all,
// hence "(none)".
std::string Label(const Environment& env) {
  std::string label;
  for (const auto& [name, value] : env) label += name + "=" + value + " ";
  return label.empty() ? "(none)" : label;
}

// Covers the two settings that end up in `options`. An accepted row has an empty `error`, and a
// refused row gives the whole message, with the value quoted just as it was typed.
TEST(OptionSettings, KnownValuesTurnOptionsOnAndOthersAreRefusedByName) {
  struct Case {
    Environment env;
    bool ok;
    bool remember;
    pc::TextForm form;
    const char* error;
  };
  using pc::TextForm;
  // The first two rows expect the same defaults from unset and from empty. "utf8" and "UTF8" must
  // give the same form, so the case of letters does not matter there, while "utf-16" is refused
  // and not taken as something close to it.
  const std::vector<Case> cases = {
      {{}, true, false, TextForm::Cp437, ""},
      {{{"QUIRE_REMEMBER", ""}, {"QUIRE_EXPORT", ""}}, true, false, TextForm::Cp437, ""},
      {{{"QUIRE_REMEMBER", "1"}}, true, true, TextForm::Cp437, ""},
      {{{"QUIRE_REMEMBER", "0"}}, true, false, TextForm::Cp437, ""},
      {{{"QUIRE_EXPORT", "utf8"}}, true, false, TextForm::Utf8, ""},
      {{{"QUIRE_EXPORT", "UTF8"}}, true, false, TextForm::Utf8, ""},
      {{{"QUIRE_EXPORT", "cp437"}}, true, false, TextForm::Cp437, ""},
      {{{"QUIRE_REMEMBER", "yes"}},
       false,
       false,
       TextForm::Cp437,
       "quire: QUIRE_REMEMBER \"yes\" is not one of 0, 1"},
      {{{"QUIRE_EXPORT", "utf-16"}},
       false,
       false,
       TextForm::Cp437,
       "quire: QUIRE_EXPORT \"utf-16\" is not one of cp437, utf8"},
  };
  for (const Case& c : cases) {
    const Settings s = Read(c.env);
    const std::string label = Label(c.env);
    // Asserts, so a row that is wrongly accepted or refused ends the test here, before its options
    // are compared.
    ASSERT_EQ(s.refusal.empty(), c.ok) << label;
    EXPECT_EQ(s.refusal, c.error) << label;
    // The `remember` and `form` columns of a refused row are fillers that are never compared.
    if (!c.ok) continue;
    EXPECT_EQ(s.options.rememberPlace, c.remember) << label;
    EXPECT_EQ(s.options.exportForm, c.form) << label;
  }
}

// Every other value: the one the setting names, the default, or the refusal
// of the first setting (in the order of the table) whose value is unknown.
TEST(Settings, EachValueItsDefaultOrTheOneRefusal) {
  // `refusal` is compared in each row. `holds` looks at the resulting settings and may be null
  // where only the message matters.
  struct Case {
    Environment env;
    const char* refusal;
    std::function<bool(const Settings&)> holds;
  };
  using host::AdapterSetting;
  using host::Alignment;
  using host::ColoursSetting;
  using Kind = host::PrinterSetting::Kind;
  // Rows with two variables show which one wins: QUIRE_SWAP_DIR over TMPDIR, and XDG_STATE_HOME
  // over HOME. The page count is tried at both ends, 0 and 32767, and just outside them, -1 and
  // 32768. A slash at the end of TMPDIR is dropped.
  const std::vector<Case> cases = {
      {{},
       "",
       [](const Settings& s) {
         // With neither HOME nor XDG_STATE_HOME there is nothing to build a state directory from,
         // so it stays empty, while the swap directory falls back to "/tmp".
         return !s.publication && s.adapter == AdapterSetting::Auto &&
                s.host.alignment == Alignment::Centre && s.host.colours == ColoursSetting::Auto &&
                s.host.emsPages == 2048 && s.host.printer.kind == Kind::Cups &&
                s.host.printer.target.empty() && s.host.swapDirectory == "/tmp" &&
                s.host.stateDirectory.empty() && s.host.dataDirectories.empty() &&
                s.host.home.empty();
       }},
      {{{"QUIRE_PUBLICATION", ""}}, "", [](const Settings& s) { return !s.publication; }},
      {{{"QUIRE_PUBLICATION", "book.qpub"}},
       "",
       [](const Settings& s) { return s.publication == "book.qpub"; }},
      {{{"QUIRE_ADAPTER", "EGA"}},
       "",
       [](const Settings& s) { return s.adapter == AdapterSetting::Ega; }},
      {{{"QUIRE_ALIGN", "top-left"}},
       "",
       [](const Settings& s) { return s.host.alignment == Alignment::TopLeft; }},
      {{{"QUIRE_COLOURS", "cga"}},
       "",
       [](const Settings& s) { return s.host.colours == ColoursSetting::Cga; }},
      {{{"QUIRE_EMS_PAGES", "0"}}, "", [](const Settings& s) { return s.host.emsPages == 0; }},
      {{{"QUIRE_EMS_PAGES", "32767"}},
       "",
       [](const Settings& s) { return s.host.emsPages == 32767; }},
      {{{"QUIRE_PRINTER", "out.prn"}},
       "",
       [](const Settings& s) {
         // A value without the "cups:" prefix is taken whole as a path.
         return s.host.printer.kind == Kind::Path && s.host.printer.target == "out.prn";
       }},
      {{{"QUIRE_PRINTER", "cups:office"}},
       "",
       [](const Settings& s) {
         // The prefix picks the kind and is cut from the target, leaving "office". The default is
         // the same kind with an empty target.
         return s.host.printer.kind == Kind::Cups && s.host.printer.target == "office";
       }},
      {{{"TMPDIR", "/var/tmp/"}},
       "",
       [](const Settings& s) { return s.host.swapDirectory == "/var/tmp"; }},
      {{{"TMPDIR", "/var/tmp"}, {"QUIRE_SWAP_DIR", "/swap"}},
       "",
       [](const Settings& s) { return s.host.swapDirectory == "/swap"; }},
      {{{"HOME", "/home/u"}, {"XDG_DATA_DIRS", "/opt/share"}},
       "",
       [](const Settings& s) {
         // HOME alone puts the state below ".local/state/quire". XDG_STATE_HOME takes the place of
         // HOME and ".local/state", so only "/quire" is added to it.
         return s.host.stateDirectory == "/home/u/.local/state/quire" && s.host.home == "/home/u" &&
                s.host.dataDirectories == "/opt/share";
       }},
      {{{"HOME", "/home/u"}, {"XDG_STATE_HOME", "/state"}},
       "",
       [](const Settings& s) { return s.host.stateDirectory == "/state/quire"; }},
      {{{"QUIRE_ADAPTER", "hercules"}, {"QUIRE_ALIGN", "middle"}},
       "quire: QUIRE_ADAPTER \"hercules\" is not one of mda, cga, ega, vga, vga-mono",
       nullptr},
      {{{"QUIRE_ALIGN", "middle"}, {"QUIRE_COLOURS", "many"}},
       "quire: QUIRE_ALIGN \"middle\" is not one of centre, top-left",
       nullptr},
      {{{"QUIRE_COLOURS", "many"}},
       "quire: QUIRE_COLOURS \"many\" is not one of terminal, cga",
       nullptr},
      {{{"QUIRE_EMS_PAGES", "32768"}},
       "quire: QUIRE_EMS_PAGES \"32768\" is not a number of pages from 0 to 32767",
       nullptr},
      {{{"QUIRE_EMS_PAGES", "-1"}, {"QUIRE_PUBLICATION", "book.qpub"}},
       "quire: QUIRE_EMS_PAGES \"-1\" is not a number of pages from 0 to 32767",
       [](const Settings& s) { return s.publication == "book.qpub"; }},
  };
  // Uses EXPECT throughout, so one bad row does not hide those after it.
  for (const Case& c : cases) {
    const Settings s = Read(c.env);
    EXPECT_EQ(s.refusal, c.refusal) << Label(c.env);
    // Calling an empty std::function throws, so null is tested first. A refused row may still have
    // a check: with "-1" pages the publication must be "book.qpub" all the same.
    if (c.holds) {
      EXPECT_TRUE(c.holds(s)) << Label(c.env);
    }
  }
}

}  // namespace
}  // namespace quire::start
