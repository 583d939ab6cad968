// The whole run in-process, on a board held by the fake platform: the
// driver's stages in their order, their console lines and the exit code.
#include "app/App.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePlatform.h"
#include "Fixture.h"
#include "support/ExitCode.h"

namespace app {
namespace {

using support::ExitCode;
using support::ExitStatus;

// A board on C:\BBS\ with one area, Utilities (UTILS), of one file
// uploaded on 03/14/93; the fake's today is 03/18/93.
testing_support::FakePlatform Board() {
  testing_support::FakePlatform host;
  host.Env["BBS"] = "C:\\BBS";
  host.Files["C:\\BBS\\STATUS.DAT"] = fixtures::EncodeStatus("C:\\BBS\\DATA\\");
  host.Files["C:\\BBS\\DATA\\UPLOADS.DAT"] = fixtures::EncodeArea("Utilities", "UTILS", "C:\\FILES\\", 0);
  fixtures::FileSpec file;
  file.Name = "PKTOOLS.ZIP";
  file.Description = "Archive helpers";
  file.Blocks = 10;
  file.Date = "03/14/93";
  host.Files["C:\\BBS\\DATA\\UTILS.DIR"] = fixtures::EncodeHeader(1) + fixtures::EncodeFile(file);
  host.Files["C:\\BBS\\DATA\\VERBOSE.DAT"] = "";
  return host;
}

int RunWith(testing_support::FakePlatform& host, const std::vector<std::string>& args) {
  return Run(SplitCommandLine(args), host);
}

// What the console shows after the banner.
std::string AfterBanner(const std::string& console) {
  const std::size_t at = console.find("\n\n", console.find(std::string(kMakersNotice)));
  return at == std::string::npos ? console : console.substr(at + 2);
}

TEST(AppTest, ListsTheBoard) {
  testing_support::FakePlatform host = Board();
  EXPECT_EQ(ExitStatus(ExitCode::Success), RunWith(host, {"files.txt", "/D:7"}));
  EXPECT_EQ("\xFE Creating file listing \"FILES.TXT\".\n{EOL}   \xC0 Utilities\r{EOL}\xFE QUORVANE v3.00; Done.\n",
            AfterBanner(host.Console));
  EXPECT_NE(std::string::npos, host.Output.find(" PKTOOLS.ZIP 1280    03/14/93* Archive helpers\r\n"));
  EXPECT_NE(std::string::npos, host.Output.find(" \xFE Compiled with QUORVANE v3.00\r\n"));
}

TEST(AppTest, ExitCodesOfTheDriver) {
  struct Case {
    const char* what;
    const char* missing;  // a file taken away from the board, or none
    std::vector<std::string> args;
    ExitCode code;
  };
  const Case cases[] = {
      {"usage text", nullptr, {}, ExitCode::Success},
      {"a new file under /N", nullptr, {"F.TXT", "/N"}, ExitCode::Success},
      {"no new file under /N", nullptr, {"F.TXT", "/N", "/D:1"}, ExitCode::NoNewFiles},
      {"no STATUS.DAT", "C:\\BBS\\STATUS.DAT", {"F.TXT"}, ExitCode::DataFileMissing},
      {"no VERBOSE.DAT", "C:\\BBS\\DATA\\VERBOSE.DAT", {}, ExitCode::DataFileMissing},
  };
  for (const Case& c : cases) {
    testing_support::FakePlatform host = Board();
    if (c.missing != nullptr) host.Files.erase(c.missing);
    EXPECT_EQ(ExitStatus(c.code), RunWith(host, c.args)) << c.what;
  }
}

TEST(AppTest, ExcludeListIsLoadedBeforeTheIncludeList) {
  testing_support::FakePlatform host = Board();
  EXPECT_EQ(ExitStatus(ExitCode::Success), RunWith(host, {"F.TXT", "/I:NOIN.TXT", "/X:NOEX.TXT"}));
  // The missing include file lets no area through: the list has no entry.
  EXPECT_EQ("\xFE Unable to open exclude file \"NOEX.TXT\".\n"
            "\xFE Unable to open include file \"NOIN.TXT\".\n"
            "\xFE Creating file listing \"F.TXT\".\n{EOL}   \xC0 Utilities\r{EOL}\xFE QUORVANE v3.00; Done.\n",
            AfterBanner(host.Console));
  EXPECT_EQ(std::string::npos, host.Output.find("PKTOOLS.ZIP"));
}

TEST(AppTest, AnOptionInPlaceOfTheListNameIsRefused) {
  struct Case {
    std::vector<std::string> args;
    bool refused;
  };
  const Case cases[] = {
      {{"/N", "FILES.TXT"}, true},  {{"/s"}, true},       {{"/#"}, true},        {{"/u", "/N"}, true},
      {{"/O"}, true},               {{"/h:head.txt"}, true}, {{"/X:EX.TXT"}, true}, {{"/I:"}, true},
      {{"/T\"Title\""}, true},      {{"/d:7"}, true},      {{"/srv/new.txt"}, false},
      // A file at the root that starts like an option, and a run of
      // switches, are option text too.
      {{"/NS"}, true},              {{"/TITLE.TXT"}, true}, {{"/N/S", "FILES.TXT"}, true},
      {{"/A.TXT"}, false},          {{"FILES.TXT", "/N"}, false},
  };
  for (const Case& c : cases) {
    testing_support::FakePlatform host = Board();
    const int code = RunWith(host, c.args);
    const std::string& name = c.args.front();
    EXPECT_EQ(c.refused, code == ExitStatus(ExitCode::CannotCreateList)) << name;
    EXPECT_EQ(c.refused, host.Output.empty()) << name;
    if (c.refused) {
      EXPECT_NE(std::string::npos, host.Console.find("\xFE Unable to create file listing \"")) << name;
      EXPECT_NE(std::string::npos, host.Errors.find("the first argument names the list file")) << name;
    }
  }
}

TEST(AppTest, TerminalSummaryGroupsItsDigitsAndACheckEndsItsLine) {
  testing_support::FakePlatform host = Board();
  fixtures::FileSpec file;
  file.Description = "One of many";
  file.Blocks = 1;
  file.Date = "03/14/93";
  std::string dir = fixtures::EncodeHeader(1013);
  for (int i = 0; i < 1013; ++i) {
    file.Name = "F" + std::to_string(i) + ".ZIP";
    dir += fixtures::EncodeFile(file);
  }
  host.Files["C:\\BBS\\DATA\\UTILS.DIR"] = dir;
  host.Terminal = true;
  EXPECT_EQ(ExitStatus(ExitCode::Success), RunWith(host, {"files.txt"}));
  EXPECT_NE(std::string::npos, host.Console.find("\n  1,013 files in 1 area, ")) << host.Console;

  // A check writes no Done line: its console text ends with the last
  // progress line and a line end, not with the CR.
  testing_support::FakePlatform checked = Board();
  HostOptions check;
  check.Check = true;
  EXPECT_EQ(ExitStatus(ExitCode::Success), app::Run(SplitCommandLine({"files.txt"}), checked, check));
  EXPECT_EQ("{EOL}   \xC0 Utilities\r{EOL}\n", AfterBanner(checked.Console));
}

}  // namespace
}  // namespace app
