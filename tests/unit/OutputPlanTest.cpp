// The plan for the list or a companion: what each kind of name means on the
// host, what writing it needs, and that deciding changes nothing.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/posix/OutputPlan.h"
#include "platform/posix/PosixPlatform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;
using Way = OutputPlan::Way;
using Kind = AccessNeed::Kind;

// Every test works in a scratch folder of its own, so the names it makes cannot meet those of
// another test and State() sees only what the test put there.
class OutputPlanTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char name[] = "/tmp/qvplanXXXXXX";
    // mkdtemp writes the chosen name over the six X's, so it needs a writable array and not a
    // pointer to a literal.
    ASSERT_NE(nullptr, ::mkdtemp(name));
    root_ = name;
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }
  std::string Path(const std::string& rest) const { return root_ + "/" + rest; }
  void File(const std::string& rest) const { std::ofstream(Path(rest)) << "an earlier list\r\n"; }
  // Every name below the scratch folder, with its size and links.
  std::map<std::string, std::string> State() const {
    std::map<std::string, std::string> state;
    for (const auto& entry : fs::recursive_directory_iterator(root_)) {
      // lstat describes a symbolic link itself, so the dangling link is recorded although its
      // target does not exist.
      struct stat st;
      ::lstat(entry.path().c_str(), &st);
      // The 17 bytes File() writes give "17/1" for old.txt, and "17/2" for linked.txt and
      // second.txt, which share one file.
      state[entry.path().string()] = std::to_string(st.st_size) + "/" + std::to_string(st.st_nlink);
    }
    return state;
  }

  std::string root_;
};

TEST_F(OutputPlanTest, EachNameGetsItsWayAndItsNeeds) {
  File("old.txt");
  File("linked.txt");
  ASSERT_EQ(0, ::link(Path("linked.txt").c_str(), Path("second.txt").c_str()));
  // The link's text is relative, so it resolves beside the link, and the plan's target is
  // made-later.txt in the scratch folder.
  ASSERT_EQ(0, ::symlink("made-later.txt", Path("dangling.txt").c_str()));
  fs::create_directories(Path("folder"));
  fs::create_directories(Path("DATA"));
  File("DATA/UTILS.DIR");
  ProtectedFiles protect;
  // Protected under its upper-case name; the last case asks for it in lower case and must still be
  // refused.
  protect.Files = {Path("DATA/UTILS.DIR")};

  struct Case {
    std::string name;
    Way how;
    std::string target;
    std::vector<AccessNeed> needs;
    int error;
  };
  // A file with a second hard link is copied in place, so its needs lack ReplaceFile: a new file
  // put under one name would leave the other with the old contents.
  const Case cases[] = {
      {"-", Way::StandardOutput, "", {}, 0},
      {Path("new.txt"), Way::Replace, Path("new.txt"), {{Kind::WriteFolder, root_}}, 0},
      {Path("old.txt"), Way::Replace, Path("old.txt"),
       {{Kind::OpenFile, Path("old.txt")}, {Kind::ReplaceFile, Path("old.txt")}, {Kind::WriteFolder, root_}}, 0},
      {Path("second.txt"), Way::CopyInPlace, Path("second.txt"),
       {{Kind::OpenFile, Path("second.txt")}, {Kind::WriteFolder, root_}}, 0},
      {Path("dangling.txt"), Way::Replace, Path("made-later.txt"), {{Kind::WriteFolder, root_}}, 0},
      {"/dev/null", Way::Device, "/dev/null", {{Kind::WriteDevice, "/dev/null"}}, 0},
      {Path("folder"), Way::Refused, Path("folder"), {}, EISDIR},
      {Path("none/list.txt"), Way::Refused, Path("none/list.txt"), {}, ENOENT},
      {Path("data/utils.dir"), Way::Refused, Path("DATA/UTILS.DIR"), {}, EEXIST},
  };
  PosixPlatform host;
  const auto before = State();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const OutputPlan plan = host.PlanOutput(c.name, protect);
    EXPECT_EQ(c.how, plan.How);
    EXPECT_EQ(c.target, plan.Target);
    EXPECT_EQ(c.error, plan.Error);
    // Fatal on a mismatch, so the loop below cannot index past the end of the plan's needs; their
    // order counts too.
    ASSERT_EQ(c.needs.size(), plan.Needs.size());
    for (std::size_t i = 0; i < c.needs.size(); ++i) {
      EXPECT_EQ(c.needs[i].What, plan.Needs[i].What) << i;
      EXPECT_EQ(c.needs[i].Path, plan.Needs[i].Path) << i;
    }
  }
  EXPECT_EQ(Path("data/utils.dir") + ": this is " + Path("DATA/UTILS.DIR") +
                ", the file database of an area",
            host.PlanOutput(Path("data/utils.dir"), protect).Refusal);
  // Covers the refused plans as well: no file appeared, vanished, or changed its size or links.
  EXPECT_EQ(before, State());
}

}  // namespace
}  // namespace platform
