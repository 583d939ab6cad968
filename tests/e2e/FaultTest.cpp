// Damaged BBS data: truncated and odd-sized files, overlong length bytes,
// impossible counts, folders in place of files and random byte flips. Each
// run gives the list the data allow or a clear fatal report with its exit
// code, never a signal or a sanitizer report, and a failed run leaves the
// earlier list as it was.
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <random>

#include "E2eSupport.h"

namespace e2e {
namespace {

const std::string kEarlier = "An earlier list, byte for byte.\r\n";
const std::vector<std::string> kArgs{"FILES.TXT", "/#", "/U", "/D:14"};

struct Outcome {
  int ExitCode = -1;
  std::string Console;
  std::string List;  // the list file's bytes

  bool operator==(const Outcome&) const = default;
};

class FaultTest : public E2eTest {
 protected:
  std::string Path(const std::string& name) const { return root_ + "/" + name; }

  void BuildSample() {
    Build(ReadFile(std::string(QUORVANE_SOURCE_DIR) + "/sample/bbs.txt"));
    fixtures::WriteFile(Path("FILES.TXT"), kEarlier);
  }

  void Cut(const std::string& file, std::size_t size) {
    ASSERT_EQ(0, ::truncate(Path(file).c_str(), static_cast<off_t>(size))) << file;
  }

  void Patch(const std::string& file, std::size_t offset, std::string_view bytes) {
    std::string data = ReadFile(Path(file));
    ASSERT_LE(offset + bytes.size(), data.size()) << file;
    data.replace(offset, bytes.size(), bytes);
    fixtures::WriteFile(Path(file), data);
  }

  // Runs, and checks what every run must give: an exit rather than a
  // signal, no sanitizer report, no temporary list left, and after a
  // failure the earlier list untouched.
  Outcome RunChecked(const std::vector<std::string>& args = kArgs) {
    const RunResult r = Run(args);
    EXPECT_LT(r.ExitCode, 128) << "ended by a signal";
    EXPECT_EQ(std::string::npos, r.Err.find("Sanitizer")) << r.Err;
    EXPECT_EQ(std::string::npos, r.Err.find("runtime error")) << r.Err;
    const std::string list = ReadFile(Path("FILES.TXT"));
    if (r.ExitCode != 0) {
      EXPECT_EQ(kEarlier, list) << "exit code " << r.ExitCode;
      EXPECT_EQ(std::string::npos, r.Out.find("Done")) << r.Out;
    } else {
      EXPECT_NE(std::string::npos, r.Out.find("■ QUORVANE v3.00; Done.\n")) << r.Out;
    }
    std::error_code ec;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root_, ec))
      EXPECT_NE(0u, entry.path().filename().string().rfind(".quorvane-", 0)) << entry.path();
    return {r.ExitCode, r.Out, list};
  }
};

struct DataFile {
  const char* path;     // below the scratch folder
  const char* dosName;  // as the reports name it
  std::size_t recordSize;
};

const DataFile kSampleFiles[] = {
    {"BBS/DATA/UPLOADS.DAT", "C:\\BBS\\DATA\\UPLOADS.DAT", 237},
    {"BBS/DATA/UTILS.DIR", "C:\\BBS\\DATA\\UTILS.DIR", 146},
    {"FILES/GAMES/GAMES.DIR", "C:\\FILES\\GAMES\\GAMES.DIR", 146},
    {"BBS/DATA/VERBOSE.DAT", "C:\\BBS\\DATA\\VERBOSE.DAT", 204},
};

TEST_F(FaultTest, TruncatedFilesReadAsTheirWholeRecords) {
  // A file cut inside a record lists exactly as the same file cut at the
  // end of its last whole record.
  for (const DataFile& f : kSampleFiles) {
    BuildSample();
    const std::size_t size = ReadFile(Path(f.path)).size();
    ASSERT_EQ(0u, size % f.recordSize) << f.path;
    std::map<std::size_t, Outcome> whole;
    for (std::size_t records = 0; records * f.recordSize <= size; ++records) {
      BuildSample();
      Cut(f.path, records * f.recordSize);
      whole[records] = RunChecked();
    }
    for (std::size_t records = 0; records * f.recordSize < size; ++records) {
      for (const std::size_t extra : {std::size_t{1}, f.recordSize / 2, f.recordSize - 1}) {
        const std::size_t length = records * f.recordSize + extra;
        SCOPED_TRACE(std::string(f.path) + " cut to " + std::to_string(length));
        BuildSample();
        Cut(f.path, length);
        EXPECT_EQ(whole[records], RunChecked());
      }
    }
    // A .DIR file without its header record is a read past the end.
    if (f.recordSize == 146) {
      EXPECT_EQ(100, whole[0].ExitCode);
      const std::string report = "■ I/O error 100 reading " + std::string(f.dosName) + " (read past end of file).\n";
      EXPECT_EQ(report, whole[0].Console.substr(whole[0].Console.size() - std::min(report.size(), whole[0].Console.size())));
    } else {
      EXPECT_EQ(0, whole[0].ExitCode) << f.path;
    }
  }
}

TEST_F(FaultTest, StatusDatOfOddSizes) {
  BuildSample();
  const Outcome normal = RunChecked();
  ASSERT_EQ(0, normal.ExitCode);
  for (const std::size_t size : {0u, 1u, 255u, 256u, 5665u, 5667u, 11332u}) {
    SCOPED_TRACE(size);
    BuildSample();
    std::string status = ReadFile(Path("BBS/STATUS.DAT"));
    status.resize(size, '\x55');
    fixtures::WriteFile(Path("BBS/STATUS.DAT"), status);
    const Outcome o = RunChecked();
    if (size < 5666) {
      EXPECT_EQ(100, o.ExitCode);
      EXPECT_EQ(Banner() + "■ I/O error 100 reading C:\\BBS\\STATUS.DAT (read past end of file).\n", o.Console);
    } else {
      EXPECT_EQ(normal, o) << "bytes after the first record are not read";
    }
  }
}

TEST_F(FaultTest, LengthBytesOf255AreReadAsTheFieldsCapacity) {
  // Every text field filled to its capacity, then its length byte set to
  // 255: the list must not change, and no field may read into the next.
  const std::string path = "C:\\FILES\\" + std::string(98, 'X') + "\\";
  Build(R"(
[bbs]
Home = C:\BBS\
DataPath = C:\BBS\DATA\
[area]
Name = An area name of exactly forty characters
FileName = ABCDEFGHIJKL
Path = )" + path + R"(
[file]
Name = ABCDEFGH.ZIP
Description = A description of sixty-two characters, which fills its field!!
Uploader = An uploader of thirty-six characters
Date = 01/02/93XY
Blocks = 3
Verbose = Line one of fifty characters, filling its field up | Line two of fifty characters, filling its field up | Line three of fifty characters filling its field u | Line four of fifty characters, filling its field u
)");
  struct Field {
    const char* file;
    std::size_t offset;
    std::size_t capacity;
  };
  const Field fields[] = {
      {"BBS/DATA/UPLOADS.DAT", 0, 40},        {"BBS/DATA/UPLOADS.DAT", 41, 12},
      {"BBS/DATA/UPLOADS.DAT", 54, 108},      {"BBS/DATA/ABCDEFGHIJKL.DIR", 146 + 0, 12},
      {"BBS/DATA/ABCDEFGHIJKL.DIR", 146 + 13, 62}, {"BBS/DATA/ABCDEFGHIJKL.DIR", 146 + 83, 36},
      {"BBS/DATA/ABCDEFGHIJKL.DIR", 146 + 120, 10}, {"BBS/DATA/VERBOSE.DAT", 0, 50},
      {"BBS/DATA/VERBOSE.DAT", 51, 50},       {"BBS/DATA/VERBOSE.DAT", 102, 50},
      {"BBS/DATA/VERBOSE.DAT", 153, 50},
  };
  for (const Field& f : fields)
    ASSERT_EQ(static_cast<char>(f.capacity), ReadFile(Path(f.file))[f.offset]) << f.file << " at " << f.offset;
  fixtures::WriteFile(Path("FILES.TXT"), kEarlier);
  const Outcome normal = RunChecked();
  ASSERT_EQ(0, normal.ExitCode) << normal.Console;
  ASSERT_NE(std::string::npos, normal.List.find("Line four of fifty")) << normal.List;
  for (const Field& f : fields) Patch(f.file, f.offset, "\xFF");
  EXPECT_EQ(normal, RunChecked());
}

TEST_F(FaultTest, HeaderCountOf32767OverAShortFile) {
  for (const char* option : {"/D:14", "/N"}) {
    SCOPED_TRACE(option);
    BuildSample();
    const Outcome normal = RunChecked({"FILES.TXT", option});
    Patch("BBS/DATA/UTILS.DIR", 79, "\xFF\x7F");
    EXPECT_EQ(normal, RunChecked({"FILES.TXT", option}));
  }
}

TEST_F(FaultTest, FolderInPlaceOfAFile) {
  struct Case {
    const char* folder;
    std::vector<std::string> args;
    int exitCode;
    std::string console;  // after the banner; {list} for the list's own lines
    const char* missingFromList;
  };
  const std::string progress = "   └ Utilities & Tools\r   └ Games & Fun\r   └ Text Files\r";
  const std::string created = "■ Creating file listing \"FILES.TXT\".\n";
  const Case cases[] = {
      {"BBS/DATA/UPLOADS.DAT", kArgs, 5, "■ Unable to open C:\\BBS\\DATA\\UPLOADS.DAT data file.\n", nullptr},
      {"BBS/DATA/VERBOSE.DAT", kArgs, 5, "■ Unable to open C:\\BBS\\DATA\\VERBOSE.DAT data file.\n", nullptr},
      {"BBS/DATA/UTILS.DIR", kArgs, 0, created + progress + "■ QUORVANE v3.00; Done.\n", "Utilities & Tools"},
      {"FILES/GAMES/GAMES.DIR", kArgs, 0, created + progress + "■ QUORVANE v3.00; Done.\n", "Games & Fun"},
      {"HEAD", {"FILES.TXT", "/H:head"}, 0,
       "■ Unable to open header file \"HEAD\".\n" + created + progress + "■ QUORVANE v3.00; Done.\n", nullptr},
      {"INC", {"FILES.TXT", "/I:INC"}, 0,
       "■ Unable to open include file \"INC\".\n" + created + progress + "■ QUORVANE v3.00; Done.\n", "DISKCAT1.ZIP"},
      {"EXC", {"FILES.TXT", "/X:EXC"}, 0,
       "■ Unable to open exclude file \"EXC\".\n" + created + progress + "■ QUORVANE v3.00; Done.\n", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    BuildSample();
    std::filesystem::remove(Path(c.folder));
    ASSERT_EQ(0, ::mkdir(Path(c.folder).c_str(), 0755));
    const Outcome o = RunChecked(c.args);
    EXPECT_EQ(c.exitCode, o.ExitCode);
    EXPECT_EQ(Banner() + c.console, o.Console);
    if (c.missingFromList != nullptr) {
      EXPECT_NE(kEarlier, o.List);
      EXPECT_EQ(std::string::npos, ListText(o.List).find(c.missingFromList)) << ListText(o.List);
    }
    std::filesystem::remove(Path(c.folder));
  }
}

TEST_F(FaultTest, RandomByteFlipsInEachDataFile) {
  const DataFile files[] = {
      {"BBS/STATUS.DAT", "", 256},  // only DataPath, the first 256 bytes, is read
      kSampleFiles[0], kSampleFiles[1], kSampleFiles[2], kSampleFiles[3],
  };
  std::mt19937 random(20240321);
  for (const DataFile& f : files) {
    for (int round = 0; round < 25; ++round) {
      BuildSample();
      std::string bytes = ReadFile(Path(f.path));
      const std::size_t span = f.recordSize == 256 ? 256 : bytes.size();
      std::string flipped;
      const int flips = 1 + static_cast<int>(random() % 8);
      for (int i = 0; i < flips; ++i) {
        const std::size_t at = random() % span;
        const auto mask = static_cast<char>(1 + random() % 255);
        bytes[at] = static_cast<char>(bytes[at] ^ mask);
        flipped += " " + std::to_string(at);
      }
      fixtures::WriteFile(Path(f.path), bytes);
      SCOPED_TRACE(std::string(f.path) + ": bytes" + flipped);
      const Outcome o = RunChecked();
      if (o.ExitCode == 0) {
        // The data may hold any byte, line ends too; the footer closes the list.
        EXPECT_NE(std::string::npos, o.List.find("\r\n \xFE Compiled with QUORVANE v3.00\r\n"));
      } else {
        // A failure is reported by a line of the program's own.
        EXPECT_TRUE(o.Console.find("■ Unable to ") != std::string::npos ||
                    o.Console.find("■ I/O error ") != std::string::npos)
            << o.Console;
      }
    }
  }
}

TEST_F(FaultTest, FifoOrDeviceInPlaceOfAFileIsTakenLikeAFolder) {
  // A FIFO would make an open wait for a writer for ever: each run is given
  // ten seconds and must end as it does with a folder in the file's place,
  // but for the reason its report gives.
  struct Case {
    const char* path;
    std::vector<std::string> args;
    const char* alsoInOtherPlace;  // a copy of the .DIR at the place the flags do not choose
  };
  const Case cases[] = {
      {"BBS/STATUS.DAT", kArgs, nullptr},
      {"BBS/DATA/UPLOADS.DAT", kArgs, nullptr},
      {"BBS/DATA/VERBOSE.DAT", kArgs, nullptr},
      {"BBS/DATA/UTILS.DIR", kArgs, nullptr},
      {"FILES/GAMES/GAMES.DIR", kArgs, "BBS/DATA/GAMES.DIR"},
      {"HEAD", {"FILES.TXT", "/H:head"}, nullptr},
      {"INC", {"FILES.TXT", "/I:INC"}, nullptr},
      {"EXC", {"FILES.TXT", "/X:EXC"}, nullptr},
  };
  auto runTimed = [&](const std::vector<std::string>& args) {
    std::vector<std::string> timed{"10", QUORVANE_BINARY};
    timed.insert(timed.end(), args.begin(), args.end());
    const RunResult r = RunProgram("/usr/bin/timeout", timed, root_, Environment());
    EXPECT_NE(124, r.ExitCode) << "the run hung";
    EXPECT_EQ(std::string::npos, r.Err.find("Sanitizer")) << r.Err;
    return Outcome{r.ExitCode, r.Out, ReadFile(Path("FILES.TXT"))};
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    auto prepare = [&] {
      BuildSample();
      if (c.alsoInOtherPlace != nullptr) std::filesystem::copy_file(Path(c.path), Path(c.alsoInOtherPlace), std::filesystem::copy_options::overwrite_existing);
      std::filesystem::remove(Path(c.path));
    };
    std::filesystem::remove(Path("BBS/DATA/GAMES.DIR"));
    prepare();
    ASSERT_EQ(0, ::mkdir(Path(c.path).c_str(), 0755));
    Outcome folder = runTimed(c.args);
    std::filesystem::remove_all(Path(c.path));
    EXPECT_NE(124, folder.ExitCode);
    if (const std::size_t at = folder.Console.find("(Is a directory)"); at != std::string::npos)
      folder.Console.replace(at, 16, "(not a regular file)");
    for (const char* kind : {"fifo", "device"}) {
      SCOPED_TRACE(kind);
      prepare();
      if (std::string_view(kind) == "fifo") ASSERT_EQ(0, ::mkfifo(Path(c.path).c_str(), 0644));
      else ASSERT_EQ(0, ::symlink("/dev/zero", Path(c.path).c_str()));
      EXPECT_EQ(folder, runTimed(c.args));
      std::filesystem::remove(Path(c.path));
    }
  }
}

}  // namespace
}  // namespace e2e
