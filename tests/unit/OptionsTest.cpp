// The command line: how the host's arguments become DOS parameters and the
// list file's name, and how the parameters become the list's options.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/Options.h"

namespace app {
namespace {

using Strings = std::vector<std::string>;

TEST(OptionsTest, SplitCommandLine) {
  struct Case {
    Strings args;
    Strings params;
    std::string listFileName;
    Strings optionParams;
  };
  const std::vector<Case> cases = {
      {{}, {}, "", {}},
      {{"OUT.TXT"}, {"OUT.TXT"}, "OUT.TXT", {}},
      {{"OUT.TXT", "/N"}, {"OUT.TXT", "/N"}, "OUT.TXT", {"/N"}},
      // A host path is the list file's name only: its slashes set no option.
      {{"/srv/new/files.txt"}, {"/srv/new/files.txt"}, "/srv/new/files.txt", {}},
      {{"/srv/new/files.txt", "/u"}, {"/srv/new/files.txt", "/u"}, "/srv/new/files.txt", {"/u"}},
      // A name with blanks stays whole; its pieces are not options.
      {{"my /s list.txt", "/N"}, {"my", "/s", "list.txt", "/N"}, "my /s list.txt", {"/N"}},
      {{" OUT.TXT "}, {"OUT.TXT"}, " OUT.TXT ", {}},
      // A blank first argument: the first piece of all names the list.
      {{"  ", "OUT.TXT", "/N"}, {"OUT.TXT", "/N"}, "OUT.TXT", {"/N"}},
      {{"", "", "OUT.TXT /S"}, {"OUT.TXT", "/S"}, "OUT.TXT", {"/S"}},
      {{"", " \t"}, {}, "", {}},
      // Every argument is split further at runs of characters up to 32;
      // double quotes mean nothing.
      {{"OUT.TXT", "/T\"My   files\""}, {"OUT.TXT", "/T\"My", "files\""}, "OUT.TXT", {"/T\"My", "files\""}},
      {{"OUT.TXT", "/N\t/S\x01\x1f/U \x20"}, {"OUT.TXT", "/N", "/S", "/U"}, "OUT.TXT", {"/N", "/S", "/U"}},
      // Bytes from 128 up are no blanks.
      {{"OUT.TXT", "/T\"\xe9t\xff\""}, {"OUT.TXT", "/T\"\xe9t\xff\""}, "OUT.TXT", {"/T\"\xe9t\xff\""}},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& a : c.args) trace += "[" + a + "]";
    SCOPED_TRACE(trace);
    const CommandLine line = SplitCommandLine(c.args);
    EXPECT_EQ(c.params, line.Params);
    EXPECT_EQ(c.listFileName, line.ListFileName);
    EXPECT_EQ(c.optionParams, line.OptionParams);
  }
}

TEST(OptionsTest, ParseOptions) {
  struct Case {
    Strings params = {};  // the option parameters, without the list file's name
    bool showDownloads = false;
    bool listOffline = true;
    bool newOnly = false;
    bool showUploader = false;
    bool showStatistics = true;
    std::string headerFile = "";
    std::string excludeFile = "";
    std::string includeFile = "";
    std::string title = "";
    int newDays = -1;
  };
  const std::string a250(250, 'A'), a251(251, 'A');
  const std::vector<Case> cases = {
      {.params = {}},
      // Switches, in any letter case, run together or inside other text.
      {.params = {"/S"}, .showStatistics = false},
      {.params = {"/s"}, .showStatistics = false},
      {.params = {"/#", "/o", "/u"}, .showDownloads = true, .listOffline = false, .showUploader = true},
      {.params = {"/N/S"}, .newOnly = true, .showStatistics = false, .newDays = 7},
      {.params = {"/n"}, .newOnly = true, .newDays = 7},
      {.params = {"x/#y/Oz"}, .showDownloads = true, .listOffline = false},
      {.params = {"/T\"Files/Utils\""}, .showUploader = true, .title = "FILES/UTILS"},
      {.params = {"/H:NEWS/N.TXT"}, .newOnly = true, .headerFile = "NEWS/N.TXT", .newDays = 7},
      // File options: the first occurrence counts, upper-cased, cut to 12,
      // ended by the first space.
      {.params = {"/H:head.txt", "/H:other.txt"}, .headerFile = "HEAD.TXT"},
      {.params = {"/H:C:\\LISTS\\HEADER.TXT"}, .headerFile = "C:\\LISTS\\HEA"},
      {.params = {"/X:ABCDEFGHIJKL"}, .excludeFile = "ABCDEFGHIJKL"},
      {.params = {"/x:abcdefghijklmn"}, .excludeFile = "ABCDEFGHIJKL"},
      {.params = {"/I:areas.lst", "/X:skip"}, .excludeFile = "SKIP", .includeFile = "AREAS.LST"},
      {.params = {"/H:A", "/S"}, .showStatistics = false, .headerFile = "A"},
      {.params = {"/H:"}},
      {.params = {"/H:", "X.TXT"}},
      // The title: blanks between words collapse in the split, an unclosed
      // title runs to the end with the two closing spaces.
      {.params = {"/T\"New", "files\""}, .title = "NEW FILES"},
      {.params = {"/T\"NEW", "FILES", "/S"}, .showStatistics = false, .title = "NEW FILES /S  "},
      {.params = {"/T\""}, .title = "  "},
      {.params = {"/T\"\""}},
      {.params = {"/T\"One\"", "/T\"Two\""}, .title = "ONE"},
      // Days: four characters after the first /D:, up to a space.
      {.params = {"/D:14"}, .newDays = 14},
      {.params = {"/D:12345"}, .newDays = 1234},
      {.params = {"/D:X"}, .newDays = 0},
      {.params = {"/D:"}, .newDays = 0},
      {.params = {"/D:-5"}, .newDays = -5},
      {.params = {"/D:7", "/D:9"}, .newDays = 7},
      {.params = {"/D:$1F"}, .newDays = 31},
      {.params = {"/N", "/D:30"}, .newOnly = true, .newDays = 30},
      {.params = {"/D:30", "/N"}, .newOnly = true, .newDays = 30},
      {.params = {"/N", "/D:"}, .newOnly = true, .newDays = 0},
      // The joined text is cut at 255 characters.
      {.params = {std::string(252, 'x'), "/S"}, .showStatistics = false},
      {.params = {std::string(253, 'x'), "/S"}},
      {.params = {"/T\"" + a250}, .title = a250 + "  "},
      {.params = {"/T\"" + a251 + "B"}, .title = a251 + "B"},
      {.params = {"/T\"" + a251 + "BC"}, .title = a251 + "B"},
  };
  for (const Case& c : cases) {
    std::string trace;
    for (const std::string& p : c.params) trace += "[" + p + "]";
    SCOPED_TRACE(trace);
    const listing::ListOptions o = ParseOptions(c.params);
    EXPECT_EQ(c.showDownloads, o.ShowDownloads);
    EXPECT_EQ(c.listOffline, o.ListOffline);
    EXPECT_EQ(c.newOnly, o.NewOnly);
    EXPECT_EQ(c.showUploader, o.ShowUploader);
    EXPECT_EQ(c.showStatistics, o.ShowStatistics);
    EXPECT_EQ(c.headerFile, std::string(o.HeaderFile.View()));
    EXPECT_EQ(c.excludeFile, std::string(o.ExcludeFile.View()));
    EXPECT_EQ(c.includeFile, std::string(o.IncludeFile.View()));
    EXPECT_EQ(c.title, std::string(o.Title.View()));
    EXPECT_EQ(c.newDays, o.NewDays);
  }
}

TEST(OptionsTest, ListFileNameThatLooksLikeAnOptionSetsNone) {
  const CommandLine line = SplitCommandLine({"/S"});
  EXPECT_EQ("/S", line.ListFileName);
  const listing::ListOptions o = ParseOptions(line.OptionParams);
  EXPECT_TRUE(o.ShowStatistics);

  const CommandLine both = SplitCommandLine({"/S", "/n"});
  EXPECT_EQ("/S", both.ListFileName);
  const listing::ListOptions p = ParseOptions(both.OptionParams);
  EXPECT_TRUE(p.ShowStatistics);
  EXPECT_TRUE(p.NewOnly);
}

TEST(OptionsTest, OptionTextThatDoesWhatWasNotMeantIsNamed) {
  struct Case {
    Strings params;
    Strings warnings;
  };
  const std::vector<Case> cases = {
      // Nothing to say about plain options, a title without options in it,
      // or an option the title repeats.
      {{"/D:14", "/#", "/T\"The Sample Board\""}, {}},
      {{"/N", "/T\"New/Now\""}, {}},
      {{"/D:-5", "/D:$E"}, {}},
      {{"/T\"Games/Utils/New", "uploads\""},
       {"the title \"Games/Utils/New uploads\" turns on /N and /U (options are found inside the title)"}},
      {{"/N", "/T\"Old/Offline/Sysop/#1/New"},
       {"the title \"Old/Offline/Sysop/#1/New\" turns on /#, /O and /S (options are found inside the title)"}},
      {{"/TMy", "Board", "/N"},
       {"/TMy sets no title: the shell took its double quotes away; type the whole option in single quotes, as "
        "'/T\"My Board\"'"}},
      {{"/T"},
       {"/T sets no title: the shell took its double quotes away; type the whole option in single quotes, as "
        "'/T\"The Sample Board\"'"}},
      {{"-D:14", "/S", "-n"},
       {"-D:14 sets no option: DOS options start with /", "-n sets no option: DOS options start with /"}},
      {{"/D", "14"}, {"/D 14 sets no option: the value follows a colon, as /D:14"}},
      {{"/d14"}, {"/d14 sets no option: the value follows a colon, as /D:14"}},
      {{"/I", "list.txt"}, {"/I list.txt sets no option: the value follows a colon, as /I:list.txt"}},
      {{"/X"}, {"/X sets no option: the value follows a colon, as /X:FILE"}},
      // The option is there anyway: nothing is lost.
      {{"/D", "/D:14"}, {}},
      {{"/D:abc"}, {"/D:abc is 0 days"}},
      {{"/D:"}, {"/D: is 0 days"}},
      {{"/D:12345"}, {"/D:12345 is 1234 days: the value keeps 4 characters"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.params));
    EXPECT_EQ(c.warnings, OptionSurprises(c.params));
  }
}

TEST(OptionsTest, AFirstArgumentThatIsOptionTextIsNoListName) {
  struct Case {
    const char* first;
    bool option;
  };
  const Case cases[] = {
      {"/N", true}, {"/s", true}, {"/#", true}, {"/D:14", true}, {"/H:C:/LISTS/HEAD.TXT", true},
      // The shell took the title's double quotes: a file at the root.
      {"/TThe Sample Board", true}, {"/Tgames", true}, {"/Nfoo.txt", true},
      // Runs of switches, a value option last.
      {"/N/S", true}, {"/n/s/#", true}, {"/D:14/N", true}, {"/N/T\"New/Files", true},
      // Host paths, in and below folders.
      {"FILES.TXT", false}, {"/srv/www/files.txt", false}, {"/home/sysop/FILES.TXT", false},
      {"/N/files.txt", false}, {"/tmp/FILES.TXT", false}, {"/A.TXT", false}, {"/./TITLE.TXT", false}, {"//srv", false}, {"/", false},
      {"-", false}, {"C:\\BBS\\FILES.TXT", false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.option, IsOptionNotListName(c.first)) << c.first;
}

}  // namespace
}  // namespace app
