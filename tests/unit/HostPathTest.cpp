// DOS names on the host: drive mapping, case-insensitive lookup, and the
// existence test and opening of the POSIX host layer, in a scratch folder.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>

#include "platform/DriveMap.h"
#include "platform/posix/HostPath.h"
#include "platform/posix/PosixPlatform.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

// A fresh folder below /tmp, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder() {
    char name[] = "/tmp/qvhostXXXXXX";
    if (::mkdtemp(name) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = name;
  }
  ~ScratchFolder() {
    std::error_code ignored;
    fs::remove_all(path_, ignored);
  }
  const std::string& Path() const { return path_; }
  std::string operator/(std::string_view rest) const { return path_ + "/" + std::string(rest); }

  void File(std::string_view rest, std::string_view bytes = "x") const {
    const fs::path p = *this / rest;
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  void Folder(std::string_view rest) const { fs::create_directories(*this / rest); }

 private:
  std::string path_;
};

// The drive map of the variables alone; the emulator's configuration and
// the map's warnings are the business of PosixDrivesTest.
DriveMap DrivesOf(const std::map<std::string, std::string>& env) {
  DriveSources sources;
  sources.GetEnv = [&env](const char* name) -> std::optional<std::string> {
    const auto it = env.find(name);
    if (it == env.end()) return std::nullopt;
    return it->second;
  };
  sources.ReadConfig = [](const std::string&, std::string&) -> std::optional<std::string> { return "not read"; };
  sources.IsFolder = [](const std::string&) { return true; };
  sources.IsFile = [](const std::string&) { return false; };
  std::vector<std::string> warnings;
  DriveMap map = DriveMap::Build(sources, warnings);
  EXPECT_EQ(std::vector<std::string>{}, warnings);
  return map;
}

TEST(HostPathTest, DriveMapTurnsDosNamesIntoHostPaths) {
  const DriveMap drives = DrivesOf({{"QUORVANE_DRIVE_C", "/srv/c"}, {"QUORVANE_DRIVE_D", "/srv/d/"},
                                    {"QUORVANE_DRIVE_E", ""}, {"QUORVANE_DRIVE_R", "/"}});
  struct Case {
    const char* dosName;
    const char* path;
    char unmappedDrive;
  };
  for (const Case c : {
           Case{"C:\\BBS\\STATUS.DAT", "/srv/c/BBS/STATUS.DAT", 0},
           Case{"c:\\bbs\\status.dat", "/srv/c/bbs/status.dat", 0},  // lower-case drive letter
           Case{"C:BBS\\STATUS.DAT", "/srv/c/BBS/STATUS.DAT", 0},
           Case{"C:", "/srv/c", 0},
           Case{"C:\\", "/srv/c/", 0},
           Case{"D:\\FILES\\", "/srv/d/FILES/", 0},  // a value with its trailing slash
           Case{"D:FILES", "/srv/d/FILES", 0},
           Case{"D:", "/srv/d/", 0},
           Case{"R:\\BBS", "/BBS", 0},
           Case{"E:\\X.TXT", "E:/X.TXT", 'E'},  // set but empty: not mapped
           Case{"F:\\X.TXT", "F:/X.TXT", 'F'},
           Case{"f:\\x.txt", "f:/x.txt", 'F'},
           Case{"BBS\\DATA\\", "BBS/DATA/", 0},
           Case{"/srv/list.txt", "/srv/list.txt", 0},
           Case{"1:\\X", "1:/X", 0},
           Case{"", "", 0},
       }) {
    const MappedName mapped = drives.Map(c.dosName);
    EXPECT_EQ(c.path, mapped.Path) << c.dosName;
    EXPECT_EQ(c.unmappedDrive, mapped.UnmappedDrive) << c.dosName;
  }
}

TEST(HostPathTest, EqualIgnoringCase) {
  EXPECT_TRUE(EqualIgnoringCase("Files.TXT", "fILES.txt"));
  EXPECT_TRUE(EqualIgnoringCase("", ""));
  EXPECT_FALSE(EqualIgnoringCase("FILES", "FILE"));
  EXPECT_FALSE(EqualIgnoringCase("[", "{"));          // 91 and 123 are no letters
  EXPECT_FALSE(EqualIgnoringCase("\x82", "\x90"));    // nor are the CP437 letters
}

TEST(HostPathTest, NamesAsDosStoredThem) {
  const std::pair<const char*, const char*> parts[] = {
      {"UTILITIES.DIR", "UTILITIE.DIR"}, {"GAMES .DIR", "GAMES.DIR"}, {"GAMES   ", "GAMES"},
      {"FILEAREAS", "FILEAREA"},         {"NOTES.TEXT", "NOTES.TEX"}, {"A.B.C", "A.B"},
      {"UTILS.DIR", "UTILS.DIR"},        {"LONG NAME.DIR", "LONG NAM.DIR"}, {".DIR", ".DIR"},
      {"..", ".."},                      {"", ""},
  };
  for (const auto& [part, stored] : parts) EXPECT_EQ(stored, DosStoredPart(part)) << part;
}

TEST(HostPathTest, ResolvePath) {
  FolderIndexes folders;
  const ScratchFolder root;
  root.File("Data/Files.TXT");
  root.File("Data/exact");
  root.File("Data/EXACT");
  root.File("multi/abc");
  root.File("multi/Abc");
  root.File("multi/ABC");
  struct Case {
    const char* asked;
    const char* found;
  };
  for (const Case c : {
           Case{"Data/Files.TXT", "Data/Files.TXT"},
           Case{"DATA/FILES.TXT", "Data/Files.TXT"},
           Case{"data/files.txt", "Data/Files.TXT"},
           Case{"data/", "Data/"},
           Case{"data//files.txt", "Data/Files.TXT"},
           Case{"DATA/exact", "Data/exact"},  // an exact name wins
           Case{"DATA/EXACT", "Data/EXACT"},
           Case{"DATA/Exact", "Data/EXACT"},  // else the first in byte order
           Case{"multi/aBC", "multi/ABC"},
           Case{"DATA/NOSUCH/FILES.TXT", "Data/NOSUCH/FILES.TXT"},  // kept from the missing one on
           Case{"NOSUCH/multi", "NOSUCH/multi"},
           Case{"DATA/../MULTI/abc", "Data/../multi/abc"},
       }) {
    EXPECT_EQ(root / c.found, ResolvePath(folders, root / c.asked)) << c.asked;
  }
}

// Each folder is read once for the names in another letter case. A file
// made in it later, as the run makes its list, must still be found: when
// the folder changed since (here its time stamp was an hour old when it was
// read) and when it changed too shortly before to tell.
TEST(HostPathTest, ResolvePathFindsFilesMadeAfterTheFolderWasRead) {
  FolderIndexes folders;
  const ScratchFolder root;
  root.File("Old/First.TXT");
  root.File("New/First.TXT");
  const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  ASSERT_EQ(0, ::utimensat(AT_FDCWD, (root / "Old").c_str(), hourAgo, 0));
  for (const char* folder : {"Old", "New"}) {
    const std::string asked = root / folder;
    EXPECT_EQ(root / folder + "/First.TXT", ResolvePath(folders, asked + "/FIRST.TXT"));
    EXPECT_EQ(asked + "/LATER.TXT", ResolvePath(folders, asked + "/LATER.TXT"));  // not there yet
    root.File(std::string(folder) + "/Later.txt");
    EXPECT_EQ(root / folder + "/Later.txt", ResolvePath(folders, asked + "/LATER.TXT")) << folder;
  }
}

class PosixPlatformFilesTest : public testing::Test {
 protected:
  void SetUp() override {
    root_.File("plain.txt", "hello");
    root_.File(".hidden");
    root_.Folder("folder.zip");
    root_.File("wild/GAMES.ZIP");
    root_.File("wild/readme.txt");
    root_.Folder("wild/SUBDIR.ARC");
    root_.Folder("dirsonly/A.ZIP");
    root_.File("dirsonly/noext");
    ::symlink((root_ / "plain.txt").c_str(), (root_ / "link.txt").c_str());
    ::symlink((root_ / "folder.zip").c_str(), (root_ / "linkdir").c_str());
  }

  // A DOS name for `rest` below the scratch folder, with backslashes.
  std::string Dos(std::string_view rest) const {
    std::string name = root_ / rest;
    for (char& c : name)
      if (c == '/') c = '\\';
    return name;
  }

  ScratchFolder root_;
  PosixPlatform host_;
};

TEST_F(PosixPlatformFilesTest, FileExists) {
  struct Case {
    std::string name;
    bool exists;
  };
  const std::vector<Case> cases = {
      {root_ / "plain.txt", true},
      {Dos("plain.txt"), true},
      {Dos("PLAIN.TXT"), true},
      {Dos(".hidden"), true},
      {Dos("link.txt"), true},
      {Dos("folder.zip"), false},  // a folder never counts
      {Dos("linkdir"), false},
      {Dos("nosuch.txt"), false},
      {Dos("nosuch\\plain.txt"), false},
      {"", false},
      {Dos("wild\\*.ZIP"), true},
      {Dos("WILD\\*.zip"), true},
      {Dos("wild\\*.TXT"), true},
      {Dos("wild\\READ?E.TXT"), true},
      {Dos("wild\\G*"), false},   // "*" alone in the name field: no extension
      {Dos("wild\\*.ARC"), false},  // only a folder matches
      {Dos("wild\\*.DOC"), false},
      {Dos("wild\\*.*"), true},
      {Dos("dirsonly\\*.ZIP"), false},
      {Dos("dirsonly\\*"), true},
      {Dos("nosuch\\*.*"), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.exists, platform::FileExists(host_, c.name)) << c.name;
}

// The one resolver says what it found and how, with both names a file of
// the name may have in its folder: the long one a host copy kept, and the
// one DOS stored.
TEST_F(PosixPlatformFilesTest, ResolveSaysWhatWasFoundAndHow) {
  using Found = ResolvedName::Found;
  using Kind = ResolvedName::Kind;
  root_.File("data/UTILITIE.DIR");
  root_.File("data/LONGNAMES.DIR");
  root_.File("data/LONGNAME.DIR");
  root_.Folder("FILEAREA/GAMES");
  struct Case {
    std::string asked;  // below the scratch folder
    Found how;
    Kind is;
    std::string path, named, stored;  // below the scratch folder
  };
  const Case cases[] = {
      {"plain.txt", Found::AsGiven, Kind::RegularFile, "plain.txt", "plain.txt", "plain.txt"},
      {"PLAIN.TXT", Found::OtherCase, Kind::RegularFile, "plain.txt", "plain.txt", "plain.txt"},
      {"folder.zip", Found::AsGiven, Kind::Folder, "folder.zip", "folder.zip", "folder.zip"},
      {"DATA\\UTILITIES.DIR", Found::AsDosStored, Kind::RegularFile, "data/UTILITIE.DIR", "data/UTILITIES.DIR",
       "data/UTILITIE.DIR"},
      // the long name first, the stored one beside it
      {"data\\longnames.dir", Found::OtherCase, Kind::RegularFile, "data/LONGNAMES.DIR", "data/LONGNAMES.DIR",
       "data/LONGNAME.DIR"},
      {"FILEAREAS\\GAMES", Found::AsDosStored, Kind::Folder, "FILEAREA/GAMES", "FILEAREAS/GAMES", "FILEAREA/GAMES"},
      {"data\\NEWSTUFFS.DIR", Found::Missing, Kind::Unknown, "data/NEWSTUFFS.DIR", "data/NEWSTUFFS.DIR",
       "data/NEWSTUFF.DIR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.asked);
    const ResolvedName name = host_.Resolve(Dos(c.asked));
    EXPECT_EQ(Dos(c.asked), name.DosName);
    EXPECT_EQ(c.how, name.How);
    EXPECT_EQ(c.is, name.Is);
    EXPECT_EQ(ResolvedName::FileSystem::HostFolders, name.On);
    EXPECT_EQ(root_ / c.path, name.Path);
    EXPECT_EQ(root_ / c.named, name.NamedPath);
    EXPECT_EQ(root_ / c.stored, name.StoredPath);
    EXPECT_EQ(c.how == Found::Missing ? name.NamedPath : name.Path, name.Where());
    EXPECT_EQ(0, name.Drive);
  }
}

// With BBS unset, STATUS.DAT is looked for in the current folder: names
// without a folder resolve there.
TEST_F(PosixPlatformFilesTest, NamesRelativeToTheCurrentFolder) {
  FolderIndexes folders;
  const fs::path before = fs::current_path();
  fs::current_path(root_.Path());
  EXPECT_EQ("plain.txt", ResolvePath(folders, "PLAIN.TXT"));
  EXPECT_EQ("wild/readme.txt", ResolvePath(folders, "Wild/README.TXT"));
  EXPECT_EQ("NOSUCH.DAT", ResolvePath(folders, "NOSUCH.DAT"));
  EXPECT_TRUE(platform::FileExists(host_, "PLAIN.TXT"));
  EXPECT_TRUE(platform::FileExists(host_, "WILD\\*.ZIP"));
  EXPECT_FALSE(platform::FileExists(host_, "*.ZIP"));  // folder.zip is a folder
  EXPECT_TRUE(platform::FileExists(host_, "*.TXT"));
  const OpenResult file = host_.OpenInput(host_.Resolve("Plain.Txt"));
  EXPECT_NE(nullptr, file.File);
  fs::current_path(before);
}

TEST_F(PosixPlatformFilesTest, FileExistsTakesTheFirst79Characters) {
  const std::size_t prefix = (root_.Path() + "/").size();
  ASSERT_LT(prefix, 70u);
  const std::string name79(79 - prefix, 'n');
  const std::string name80(80 - prefix, 'm');
  root_.File(name79);
  root_.File(name80);
  ASSERT_EQ(79u, (root_ / name79).size());
  EXPECT_TRUE(platform::FileExists(host_, root_ / name79));
  EXPECT_TRUE(platform::FileExists(host_, root_ / (name79 + "IGNORED")));
  // The eightieth character is not part of the search, so the 79 before it
  // name no file.
  EXPECT_FALSE(platform::FileExists(host_, root_ / name80));
  root_.File(name80.substr(0, name80.size() - 1));
  EXPECT_TRUE(platform::FileExists(host_, root_ / name80));
}

TEST_F(PosixPlatformFilesTest, FileExistsThroughADriveMapping) {
  ::setenv("QUORVANE_DRIVE_Q", root_.Path().c_str(), 1);
  EXPECT_TRUE(platform::FileExists(host_, "Q:\\PLAIN.TXT"));
  EXPECT_TRUE(platform::FileExists(host_, "q:\\wild\\*.zip"));
  EXPECT_FALSE(platform::FileExists(host_, "Q:\\FOLDER.ZIP"));
  ::unsetenv("QUORVANE_DRIVE_Q");
}

TEST_F(PosixPlatformFilesTest, OpenInput) {
  OpenResult file = host_.OpenInput(host_.Resolve(Dos("PLAIN.TXT")));
  ASSERT_NE(nullptr, file.File);
  EXPECT_EQ(0, file.Error);
  EXPECT_EQ(5u, file.File->Size());
  std::uint8_t bytes[8] = {};
  EXPECT_EQ(3u, file.File->ReadAt(2, std::span<std::uint8_t>(bytes, 8)));
  EXPECT_EQ("llo", std::string(reinterpret_cast<const char*>(bytes), 3));
  EXPECT_EQ(0u, file.File->ReadAt(5, std::span<std::uint8_t>(bytes, 8)));
  file.File->Close();

  const OpenResult folder = host_.OpenInput(host_.Resolve(Dos("folder.zip")));
  EXPECT_EQ(nullptr, folder.File);
  EXPECT_EQ(EISDIR, folder.Error);

  const OpenResult missing = host_.OpenInput(host_.Resolve(Dos("nosuch.txt")));
  EXPECT_EQ(nullptr, missing.File);
  EXPECT_EQ(ENOENT, missing.Error);
}

// A folder that many data files are opened from is listed once; the names
// its listing calls regular files are then opened without a test by name.
// Whatever took a name's place since (a FIFO, a folder, a file in another
// letter case) is still met as the test by name meets it, even when the
// folder's mtime says nothing moved.
TEST_F(PosixPlatformFilesTest, DataFilesOfAListedFolder) {
  for (int i = 0; i < 12; ++i) root_.File("many/F" + std::to_string(i) + ".DIR", std::to_string(i));
  ::symlink((root_ / "plain.txt").c_str(), (root_ / "many/LINK.DIR").c_str());
  const struct timespec hourAgo[2] = {{::time(nullptr) - 3600, 0}, {::time(nullptr) - 3600, 0}};
  const auto settle = [&] { ASSERT_EQ(0, ::utimensat(AT_FDCWD, (root_ / "many").c_str(), hourAgo, 0)); };
  settle();
  const auto contents = [&](const std::string& name) {
    OpenResult opened = host_.OpenInput(host_.Resolve(Dos("many\\" + name)));
    if (!opened.File) return "error " + std::to_string(opened.Error) + (opened.NotRegular ? " not regular" : "");
    std::uint8_t bytes[8] = {};
    const std::size_t n = opened.File->ReadAt(0, std::span<std::uint8_t>(bytes, 8));
    opened.File->Close();
    return std::string(reinterpret_cast<const char*>(bytes), n);
  };
  root_.File("many/low.dir", "low");
  root_.File("many/two.dir", "lower");
  root_.File("many/TWO.DIR", "upper");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(std::to_string(i), contents("F" + std::to_string(i) + ".DIR"));
  EXPECT_EQ("hello", contents("LINK.DIR"));
  // Found in another letter case through the listing, the name as given first.
  EXPECT_EQ("low", contents("LOW.DIR"));
  EXPECT_EQ("upper", contents("TWO.DIR"));
  EXPECT_EQ("lower", contents("two.dir"));
  EXPECT_EQ("upper", contents("Two.Dir"));

  ASSERT_EQ(0, ::unlink((root_ / "many/F9.DIR").c_str()));
  ASSERT_EQ(0, ::mkfifo((root_ / "many/F9.DIR").c_str(), 0644));
  settle();  // as if the change had the listing's stamp
  EXPECT_EQ("error " + std::to_string(EISDIR) + " not regular", contents("F9.DIR"));
  fs::remove(root_ / "many/F10.DIR");
  root_.Folder("many/F10.DIR");
  settle();
  EXPECT_EQ("error " + std::to_string(EISDIR), contents("F10.DIR"));
  fs::remove(root_ / "many/F11.DIR");
  root_.File("many/f11.dir", "lower");
  EXPECT_EQ("lower", contents("F11.DIR"));
  EXPECT_EQ("error " + std::to_string(ENOENT), contents("F12.DIR"));
  EXPECT_EQ("5", contents("F5.DIR"));
}

}  // namespace
}  // namespace platform
