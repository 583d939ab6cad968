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
    bool check, quiet, strict;
    Strings rest;
  };
  const std::vector<Case> cases = {
      {{}, "", "", "", false, false, false, {}},
      {{"FILES.TXT", "/N"}, "", "", "", false, false, false, {"FILES.TXT", "/N"}},
      {{"--html", "w/f.html", "--utf8", "f.txt", "--json", "f.json", "FILES.TXT", "/#"},
       "w/f.html", "f.txt", "f.json", false, false, false, {"FILES.TXT", "/#"}},
      // A value after "=" is the same; only the first "=" counts.
      {{"--html=w/f.html", "--json=a=b.json", "FILES.TXT"}, "w/f.html", "", "a=b.json", false, false, false,
       {"FILES.TXT"}},
      {{"--check", "-q", "--strict", "FILES.TXT"}, "", "", "", true, true, true, {"FILES.TXT"}},
      {{"--quiet", "FILES.TXT"}, "", "", "", false, true, false, {"FILES.TXT"}},
      // "--" ends them, so a list may be named like an option.
      {{"-q", "--", "--check", "/S"}, "", "", "", false, true, false, {"--check", "/S"}},
      // "-" alone is the list name, and no host option after it.
      {{"--json", "d.json", "-", "/S", "-"}, "", "", "d.json", false, false, false, {"-", "/S", "-"}},
      // A file name that looks like an option is still the file's name.
      {{"--html", "--check", "FILES.TXT"}, "--check", "", "", false, false, false, {"FILES.TXT"}},
      // /N and friends are DOS options, never host options; a dash word
      // that is no host option is DOS option text too.
      {{"/N", "FILES.TXT"}, "", "", "", false, false, false, {"/N", "FILES.TXT"}},
      {{"FILES.TXT", "-D:14", "/S"}, "", "", "", false, false, false, {"FILES.TXT", "-D:14", "/S"}},
      // The list name is the first argument that is not blank.
      {{"-q", "", "FILES.TXT", "/S"}, "", "", "", false, true, false, {"", "FILES.TXT", "/S"}},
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
    EXPECT_EQ(c.strict, o.Strict);
    EXPECT_FALSE(o.Help || o.Version);
    EXPECT_EQ(c.rest, o.Rest);
  }
}

TEST(HostOptionsTest, WhatCannotBeMeantIsRefused) {
  struct Case {
    Strings args;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"--frobnicate", "FILES.TXT"}, "unknown option --frobnicate"},
      {{"-x", "FILES.TXT"}, "unknown option -x"},
      {{"-q=1", "FILES.TXT"}, "unknown option -q=1"},
      {{"--html"}, "the option --html needs a file name"},
      {{"--utf8", "", "FILES.TXT"}, "the option --utf8 needs a file name"},
      {{"--json=", "FILES.TXT"}, "the option --json needs a file name"},
      {{"--check=yes", "FILES.TXT"}, "the option --check takes no value"},
      {{"--atom-entries", "", "FILES.TXT"}, "the option --atom-entries needs a number"},
      {{"--atom-entries", "FILES.TXT"}, "the option --atom-entries takes a whole number, not \"FILES.TXT\""},
      {{"--atom-entries=-5", "FILES.TXT"}, "the option --atom-entries takes a whole number, not \"-5\""},
      {{"--atom-entries=9999999999", "FILES.TXT"}, "the option --atom-entries takes a whole number, not \"9999999999\""},
      {{"--atom-entries", "20", "FILES.TXT"}, "--atom-entries sets the size of the feed, but no --atom FILE asks for one"},
      // Given twice, by either name: the first would be dropped unseen.
      {{"--html", "A", "--html", "B", "FILES.TXT"}, "--html is given twice"},
      {{"--html=A", "--html", "B", "FILES.TXT"}, "--html is given twice"},
      {{"-q", "--quiet", "FILES.TXT"}, "--quiet is given twice"},
      // Host options and no list name: the name was forgotten.
      {{"--html", "page.html"}, "a list name is needed after the host options"},
      {{"--check"}, "a list name is needed after the host options"},
      {{"-q", "--", " "}, "a list name is needed after the host options"},
      // After the list name a host option would be read for DOS options
      // (/SRV turns on /S): it is refused, not eaten.
      {{"FILES.TXT", "/D:14", "--html", "/srv/www/new/files.html"}, "--html must come before the list name"},
      {{"FILES.TXT", "--html=/srv/www/files.html"}, "--html must come before the list name"},
      {{"FILES.TXT", "--help"}, "--help must come before the list name"},
      {{"--check", "FILES.TXT", "-q"}, "-q must come before the list name"},
      {{"FILES.TXT", "/S", "-V"}, "-V must come before the list name"},
      {{"FILES.TXT", "--", "/S"}, "-- must come before the list name"},
      {{"FILES.TXT", "--utf-8", "x"}, "unknown option --utf-8 after the list name; host options come before it"},
      // A value apart from an option that takes one only after "=" would
      // be the list's name.
      {{"--watch", "10", "FILES.TXT"}, "--watch takes its value after \"=\": --watch=10"},
      {{"-q", "--watch", "10"}, "--watch takes its value after \"=\": --watch=10"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    EXPECT_EQ(c.error, ParseHostOptions(c.args).Error);
  }
}

TEST(HostOptionsTest, HelpAndVersionEndTheReading) {
  struct Case {
    Strings args;
    bool help, version;
  };
  const std::vector<Case> cases = {
      {{"--help"}, true, false},
      {{"-h"}, true, false},
      {{"-q", "--help"}, true, false},
      // What follows is not read: it is neither refused nor listed.
      {{"--help", "FILES.TXT", "--html"}, true, false},
      {{"--version"}, false, true},
      {{"--check", "-V", "--frobnicate"}, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.args));
    const HostOptions o = ParseHostOptions(c.args);
    EXPECT_EQ("", o.Error);
    EXPECT_EQ(c.help, o.Help);
    EXPECT_EQ(c.version, o.Version);
  }
  // As a value or after "--" it is a file's name.
  EXPECT_FALSE(ParseHostOptions({"--html", "--help", "FILES.TXT"}).Help);
  const HostOptions named = ParseHostOptions({"--", "--help"});
  EXPECT_FALSE(named.Help);
  EXPECT_EQ(Strings{"--help"}, named.Rest);
}

TEST(HostOptionsTest, TheFilesToWriteAreTheOutputOptionsGiven) {
  const HostOptions o =
      ParseHostOptions({"--json", "d.json", "--html-css", "site.css", "--html", "p.html", "-q", "FILES.TXT"});
  ASSERT_EQ("", o.Error);
  EXPECT_EQ((Strings{"p.html", "d.json"}), OutputFilesOf(o));
  EXPECT_EQ(Strings{}, OutputFilesOf(ParseHostOptions({"--check", "FILES.TXT"})));
}

TEST(HostOptionsTest, UsageAndHelpComeFromTheTable) {
  EXPECT_EQ("usage: quorvane [--html FILE] [--utf8 FILE] [--json FILE] [--atom FILE] [--html-css URL] [--atom-entries N] "
            "[--check] [--strict] [-q] [--watch[=N]] [-h] [-V] [--] outfile [options]",
            HostUsageLine());
  const std::vector<std::string> help = HostHelpLines();
  ASSERT_EQ(HostOptionTable().size() + 1, help.size());
  EXPECT_EQ("      --html FILE     also write the list as a web page", help.front());
  EXPECT_EQ("      --html-css URL  the page links this style sheet after its own", help.at(4));
  EXPECT_EQ("      --atom-entries N the feed holds the newest N files (100; 0 for all)", help.at(5));
  EXPECT_EQ("  -q, --quiet         no warnings on standard error", help.at(8));
}

}  // namespace
}  // namespace app
