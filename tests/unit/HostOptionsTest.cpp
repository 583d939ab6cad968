// Host options: what stands before the list name, and what is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/HostOptions.h"

namespace app {
namespace {

using Strings = std::vector<std::string>;

TEST(HostOptionsTest, OptionsBeforeTheListNameAreTaken) {
  struct Case {
    Strings args;
    std::string html, utf8, json;
    bool check, quiet;
    Strings rest;
  };
  const std::vector<Case> cases = {
      {{}, "", "", "", false, false, {}},
      {{"FILES.TXT", "/N"}, "", "", "", false, false, {"FILES.TXT", "/N"}},
      {{"--html", "w/f.html", "--utf8", "f.txt", "--json", "f.json", "FILES.TXT", "/#"},
       "w/f.html", "f.txt", "f.json", false, false, {"FILES.TXT", "/#"}},
      {{"--check", "-q", "FILES.TXT"}, "", "", "", true, true, {"FILES.TXT"}},
      {{"--quiet", "FILES.TXT"}, "", "", "", false, true, {"FILES.TXT"}},
      // After the list name nothing is a host option: it is DOS option text.
      {{"FILES.TXT", "--html", "x"}, "", "", "", false, false, {"FILES.TXT", "--html", "x"}},
      // "--" ends them, so a list may be named like an option.
      {{"-q", "--", "--check", "/S"}, "", "", "", false, true, {"--check", "/S"}},
      {{"--"}, "", "", "", false, false, {}},
      // "-" alone is the list name.
      {{"--json", "d.json", "-", "/S"}, "", "", "d.json", false, false, {"-", "/S"}},
      // A file name that looks like an option is still the file's name.
      {{"--html", "--check", "FILES.TXT"}, "--check", "", "", false, false, {"FILES.TXT"}},
      // /N and friends are DOS options, never host options.
      {{"/N", "FILES.TXT"}, "", "", "", false, false, {"/N", "FILES.TXT"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const HostOptions o = ParseHostOptions(c.args);
    EXPECT_EQ("", o.Error);
    EXPECT_EQ(c.html, o.HtmlFile);
    EXPECT_EQ(c.utf8, o.Utf8File);
    EXPECT_EQ(c.json, o.JsonFile);
    EXPECT_EQ(c.check, o.Check);
    EXPECT_EQ(c.quiet, o.Quiet);
    EXPECT_FALSE(o.Help || o.Version);
    EXPECT_EQ(c.rest, o.Rest);
  }
}

TEST(HostOptionsTest, UnknownOrIncompleteOptionsAreRefused) {
  struct Case {
    Strings args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate", "FILES.TXT"}, "unknown option --frobnicate"},
      {{"-x", "FILES.TXT"}, "unknown option -x"},
      {{"--html=f.html", "FILES.TXT"}, "unknown option --html=f.html"},
      {{"--html"}, "the option --html needs a file name"},
      {{"--utf8", "", "FILES.TXT"}, "the option --utf8 needs a file name"},
      // Help and version count only alone.
      {{"--help", "FILES.TXT"}, "unknown option --help"},
      {{"-q", "--version"}, "unknown option --version"},
      {{"-V", "FILES.TXT"}, "unknown option -V"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(c.error, ParseHostOptions(c.args).Error);
  }
}

TEST(HostOptionsTest, HelpAndVersionOnlyAsTheSoleArgument) {
  for (const char* help : {"--help", "-h"}) {
    const HostOptions o = ParseHostOptions({help});
    EXPECT_TRUE(o.Help) << help;
    EXPECT_FALSE(o.Version);
    EXPECT_EQ("", o.Error);
  }
  for (const char* version : {"--version", "-V"}) {
    const HostOptions o = ParseHostOptions({version});
    EXPECT_TRUE(o.Version) << version;
    EXPECT_FALSE(o.Help);
  }
  // After "--" it is the list's name.
  const HostOptions named = ParseHostOptions({"--", "--help"});
  EXPECT_FALSE(named.Help);
  EXPECT_EQ(Strings{"--help"}, named.Rest);
}

}  // namespace
}  // namespace app
