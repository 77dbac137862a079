// A typed file name as a host path: "~/" is the home directory, and the code
// page's characters are written in UTF-8.
#include "host/file_names.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

namespace quire::host {
namespace {

TEST(HostFileName, TildeAndTheCodePage) {
  struct Case {
    std::string typed, home, host;
  } cases[] = {
      {"notes.txt", "/home/u", "notes.txt"},
      {"~/x.txt", "/home/u", "/home/u/x.txt"},
      {"~/x.txt", "/home/u/", "/home/u/x.txt"},
      {"~/", "/home/u", "/home/u/"},
      {"~/x.txt", "/", "/x.txt"},
      {"~/x.txt", "", "~/x.txt"},  // no home known: the name as typed
      {"~", "/home/u", "~"},
      {"~x.txt", "/home/u", "~x.txt"},
      {"~other/x", "/home/u", "~other/x"},
      {"a/~/x", "/home/u", "a/~/x"},
      {"caf\x82.txt", "/home/u", "caf\xC3\xA9.txt"},
      {"~/cr\x8Ame br\x96l\x82"
       "e",
       "/home/u",
       "/home/u/cr\xC3\xA8me br\xC3\xBBl\xC3\xA9"
       "e"},
      {"\xE1\xFF", "", "\xC3\x9F\xC2\xA0"},  // sharp s, no-break space
  };
  for (const Case& c : cases) EXPECT_EQ(HostFileName(c.typed, c.home), c.host) << c.typed;
}

TEST(HomeDirectory, HomeElseThePasswordDatabase) {
  EXPECT_EQ(HomeDirectory("/some/where"), "/some/where");
  const passwd* own = getpwuid(getuid());
  std::string database = own != nullptr && own->pw_dir != nullptr ? own->pw_dir : "";
  EXPECT_EQ(HomeDirectory(""), database);
  EXPECT_EQ(HomeDirectory(nullptr), database);
}

}  // namespace
}  // namespace quire::host
