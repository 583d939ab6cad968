#include "app/Watch.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "FakePlatform.h"

namespace app {
namespace {

TEST(WatchTest, TheHostOptionWithAndWithoutItsSeconds) {
  const struct {
    std::vector<std::string> Args;
    bool Watch;
    std::string Seconds;
    std::vector<std::string> Rest;
  } cases[] = {
      {{"--watch", "FILES.TXT", "/N"}, true, "", {"FILES.TXT", "/N"}},
      {{"--watch=10", "-q", "FILES.TXT"}, true, "10", {"FILES.TXT"}},
      // The seconds come only after "=": a word after --watch is the list,
      // and a list named as a number stands after "--".
      {{"--watch", "NEW.TXT", "/S"}, true, "", {"NEW.TXT", "/S"}},
      {{"--watch", "--", "10", "/S"}, true, "", {"10", "/S"}},
      {{"FILES.TXT"}, false, "", {"FILES.TXT"}},
  };
  for (const auto& c : cases) {
    const HostOptions options = ParseHostOptions(c.Args);
    EXPECT_EQ("", options.Error) << c.Args[0];
    EXPECT_EQ(c.Watch, options.Watch) << c.Args[0];
    EXPECT_EQ(c.Seconds, options.WatchSeconds) << c.Args[0];
    EXPECT_EQ(c.Rest, options.Rest) << c.Args[0];
  }
  // A number apart would be taken for the list's name, not for the seconds.
  EXPECT_NE("", ParseHostOptions({"--watch", "10", "/S"}).Error);
  EXPECT_NE("", ParseHostOptions({"--watch", "--watch=5", "FILES.TXT"}).Error);
  EXPECT_NE("", ParseHostOptions({"FILES.TXT", "--watch"}).Error);
}

TEST(WatchTest, SettleSecondsFromTheirText) {
  const struct {
    const char* Text;
    std::optional<int> Seconds;
  } cases[] = {
      {"", 5},   {"0", 0},          {"10", 10},   {"86400", 86400}, {"86401", std::nullopt}, {"999999", std::nullopt},
      {"-1", std::nullopt}, {"1.5", std::nullopt}, {"5s", std::nullopt}, {" 5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Seconds, SettleSeconds(c.Text)) << '"' << c.Text << '"';
}

// A host that gives no inotify instance (here: no descriptor is left for
// one): said on standard error, exit code 2, and no run at all.
TEST(WatchTest, WithoutInotifyNothingRunsAndTheExitCodeIs2) {
  rlimit before{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &before));
  const int lowestFree = ::dup(0);
  ASSERT_LE(0, lowestFree);
  ::close(lowestFree);
  rlimit none = before;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &none));
  platform::FolderWatch watch;
  ::setrlimit(RLIMIT_NOFILE, &before);
  ASSERT_FALSE(watch.Available());

  testing_support::FakePlatform host;
  int runs = 0;
  const int code = Watch(CommandLine{{"FILES.TXT"}, "FILES.TXT", {}}, 5, watch, host, [&] { return ++runs, platform::RunEnd{}; },
                         [] { return std::make_unique<testing_support::FakePlatform>(); });
  const std::string& errors = host.Errors;
  EXPECT_EQ(2, code);
  EXPECT_EQ(0, runs);
  EXPECT_EQ(0u, errors.find("quorvane: --watch needs inotify, and the host gives none: ")) << errors;
}

// Each symbolic link on the way to a file is watched by its own name in its
// folder, so that swapping it is seen; then the folder where the path ends.
TEST(WatchTest, WatchPointsOfAPathThroughSymbolicLinks) {
  char scratch[] = "/tmp/quorvane-watchpoints-XXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(scratch));
  const std::string root = scratch;
  std::filesystem::create_directories(root + "/real/DATA.v1");
  std::filesystem::create_directories(root + "/other");
  std::filesystem::create_directory_symlink("real", root + "/dos");                 // relative
  std::filesystem::create_directory_symlink("DATA.v1", root + "/real/DATA");        // relative, in a linked folder
  std::filesystem::create_symlink(root + "/other/up.dat", root + "/real/DATA.v1/UPLOADS.DAT");  // a file's own link
  using Points = std::vector<std::pair<std::string, std::string>>;
  const struct {
    std::string Path;
    Points Expected;
  } cases[] = {
      {root + "/real/DATA.v1/STATUS.DAT", {{root + "/real/DATA.v1", "STATUS.DAT"}}},
      {root + "/dos/DATA/STATUS.DAT",
       {{root, "dos"}, {root + "/real", "DATA"}, {root + "/real/DATA.v1", "STATUS.DAT"}}},
      {root + "/dos/DATA/UPLOADS.DAT",
       {{root, "dos"}, {root + "/real", "DATA"}, {root + "/real/DATA.v1", "UPLOADS.DAT"}, {root + "/other", "up.dat"}}},
      // A folder that does not exist yet: the deepest that does, for the
      // next name down.
      {root + "/dos/FILES/UTILS/UTILS.DIR", {{root, "dos"}, {root + "/real", "FILES"}}},
      {root + "/dos/../real/./DATA/X", {{root, "dos"}, {root + "/real", "DATA"}, {root + "/real/DATA.v1", "X"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(c.Expected, platform::WatchPointsOf(c.Path)) << c.Path;
  std::filesystem::remove_all(root);
}

}  // namespace
}  // namespace app
