// A drive kept in a disk image, read through the library: images made by
// mkfs.fat, mtools and qemu-img, with and without a partition table, and
// images that are cut short, damaged or not images at all.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "DiskImages.h"
#include "platform/posix/DiskImage.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string ReadAll(InputFile& file) {
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  const std::size_t got = file.ReadAt(0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), bytes.size()));
  bytes.resize(got);
  return bytes;
}

class DiskImageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!DiskImage::Supported()) GTEST_SKIP() << "built without The Sleuth Kit's library";
    if (!fixtures::HaveImageTools()) GTEST_SKIP() << "mkfs.fat and mtools are needed (dosfstools, mtools)";
    char name[] = "/tmp/qvimageXXXXXX";
    ASSERT_NE(nullptr, ::mkdtemp(name));
    root_ = name;
    // A board's tree: a long name, a name DOS made from a longer one, and
    // a file in a folder.
    fs::create_directories(root_ + "/tree/BBS/DATA");
    std::ofstream(root_ + "/tree/BBS/STATUS.DAT") << "status";
    std::ofstream(root_ + "/tree/BBS/DATA/UTILS.DIR") << std::string(3000, 'u');
    std::ofstream(root_ + "/tree/BBS/DATA/Games and Fun.dir") << "games";
    std::ofstream(root_ + "/tree/BBS/DATA/UTILITIE.DIR") << "cut by DOS";
  }
  void TearDown() override {
    if (!root_.empty()) fs::remove_all(root_);
  }
  std::shared_ptr<DiskImage> Open(const std::string& file, int partition = 0) {
    ImageProblem problem;
    auto image = DiskImage::Open(ImageLocation{file, partition}, problem);
    EXPECT_NE(nullptr, image) << problem.Reason;
    return image;
  }
  std::string Problem(const std::string& file, int partition = 0) {
    ImageProblem problem;
    EXPECT_EQ(nullptr, DiskImage::Open(ImageLocation{file, partition}, problem)) << file;
    EXPECT_EQ(2, problem.ExitCode);
    return problem.Reason;
  }
  // Checks the names of the tree in `image`, whatever holds it.
  void ExpectBoard(DiskImage& image) {
    OpenResult status = image.OpenInput("\\bbs\\status.dat", "STATUS.DAT");
    ASSERT_NE(nullptr, status.File) << status.Error;
    EXPECT_EQ("status", ReadAll(*status.File));
    OpenResult utils = image.OpenInput("BBS/Data/utils.DIR", "UTILS.DIR");
    ASSERT_NE(nullptr, utils.File);
    EXPECT_EQ(std::string(3000, 'u'), ReadAll(*utils.File));
    // A long name, in another case, and by its 8.3 name.
    for (const char* name : {"\\BBS\\DATA\\GAMES AND FUN.DIR", "\\BBS\\DATA\\GAMESA~1.DIR", "\\bbs\\data\\gamesa~1.dir"}) {
      OpenResult games = image.OpenInput(name, "GAMES");
      ASSERT_NE(nullptr, games.File) << name;
      EXPECT_EQ("games", ReadAll(*games.File));
    }
    // The name the board's record gives, as DOS stored it.
    OpenResult cut = image.OpenInput("\\BBS\\DATA\\UTILITIES.DIR", "UTILITIES.DIR");
    ASSERT_NE(nullptr, cut.File);
    EXPECT_EQ("cut by DOS", ReadAll(*cut.File));
    EXPECT_EQ(ENOENT, image.OpenInput("\\BBS\\DATA\\NONE.DIR", "NONE.DIR").Error);
    EXPECT_EQ(ENOENT, image.OpenInput("\\BBS\\STATUS.DAT\\X", "X").Error);
    EXPECT_EQ(EISDIR, image.OpenInput("\\BBS\\DATA", "DATA").Error);
    EXPECT_TRUE(image.IsRegularFile("\\BBS\\DATA\\UTILS.DIR"));
    EXPECT_FALSE(image.IsRegularFile("\\BBS\\DATA"));
    struct Looked {
      const char* Name;
      DiskImage::Lookup::Found How;
      const char* Path;
    } looks[] = {
        {"\\BBS\\DATA\\GAMESA~1.DIR", DiskImage::Lookup::Found::AsGiven, "\\BBS\\DATA\\Games and Fun.dir"},
        {"\\bbs\\data\\GAMESA~1.DIR", DiskImage::Lookup::Found::OtherCase, "\\BBS\\DATA\\Games and Fun.dir"},
        {"\\BBS\\DATA\\UTILITIES.DIR", DiskImage::Lookup::Found::AsDosStored, "\\BBS\\DATA\\UTILITIE.DIR"},
        {"\\BBS\\DATA\\", DiskImage::Lookup::Found::AsGiven, "\\BBS\\DATA"},
        {"\\bbs\\data\\NONE.DIR", DiskImage::Lookup::Found::Missing, "\\BBS\\DATA\\NONE.DIR"},
    };
    for (const Looked& l : looks) {
      const DiskImage::Lookup got = image.Look(l.Name);
      EXPECT_EQ(l.How, got.How) << l.Name;
      EXPECT_EQ(l.Path, got.Path) << l.Name;
    }
    EXPECT_TRUE(image.Look("\\BBS\\DATA").Folder);
    std::vector<std::string> entries = image.FolderEntries("\\BBS\\DATA\\");
    std::sort(entries.begin(), entries.end());
    EXPECT_EQ((std::vector<std::string>{"Games and Fun.dir", "UTILITIE.DIR", "UTILS.DIR"}), entries);
  }
  std::string root_;
};

TEST_F(DiskImageTest, ReadsEveryFatWithAndWithoutATableAndNeverWritesTheImage) {
  struct Case {
    const char* Name;
    bool Table;
    int Fat;
  } cases[] = {{"floppy FAT12", false, 12}, {"superfloppy FAT16", false, 16}, {"FAT16 partition", true, 16},
               {"FAT32 partition", true, 32}, {"FAT12 partition", true, 12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    const std::string img = root_ + "/disk.img";
    const std::uint64_t start = 2048;
    if (c.Table) {
      fixtures::MakePartitioned(img, 40 * 1024, {{start, c.Fat == 12 ? 8000u : 80000u - start, c.Fat}});
      fixtures::CopyTreeIn(img, root_ + "/tree", start);
    } else {
      fixtures::MakeSuperfloppy(img, c.Fat == 12 ? 1440 : 8192, c.Fat);
      fixtures::CopyTreeIn(img, root_ + "/tree");
    }
    ::chmod(img.c_str(), 0444);
    const std::string before = Slurp(img);
    struct stat was;
    ASSERT_EQ(0, ::stat(img.c_str(), &was));
    {
      auto image = Open(img);
      ASSERT_NE(nullptr, image);
      EXPECT_EQ(c.Table ? 1 : 0, image->Partition());
      EXPECT_EQ(c.Table ? img + ", partition 1" : img, image->Describe());
      ExpectBoard(*image);
    }
    struct stat now;
    ASSERT_EQ(0, ::stat(img.c_str(), &now));
    EXPECT_EQ(before, Slurp(img));
    EXPECT_EQ(was.st_mtim.tv_nsec, now.st_mtim.tv_nsec);
    EXPECT_EQ(was.st_mtim.tv_sec, now.st_mtim.tv_sec);
    ::chmod(img.c_str(), 0644);
  }
}

TEST_F(DiskImageTest, ReadsVhdFixedAndDynamicAndVmdk) {
  if (!fixtures::HaveQemuImg()) GTEST_SKIP() << "qemu-img is needed (qemu-utils)";
  const std::string raw = root_ + "/disk.img";
  fixtures::MakePartitioned(raw, 40 * 1024, {{2048, 60000, 16}});
  fixtures::CopyTreeIn(raw, root_ + "/tree", 2048);
  struct Case {
    const char* File;
    const char* Format;
    const char* Subformat;
  } cases[] = {{"fixed.vhd", "vpc", "fixed"}, {"dynamic.vhd", "vpc", "dynamic"}, {"disk.vmdk", "vmdk", ""}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.File);
    fixtures::ConvertImage(raw, root_ + "/" + c.File, c.Format, c.Subformat);
    auto image = Open(root_ + "/" + c.File);
    ASSERT_NE(nullptr, image);
    EXPECT_EQ(1, image->Partition());
    ExpectBoard(*image);
  }
}

TEST_F(DiskImageTest, OtherPartitionsByTheirNumbersPrimaryAndLogical) {
  const std::string img = root_ + "/disk.img";
  // A first primary partition that holds no file system, two FAT ones and
  // two logical drives.
  fixtures::MakePartitioned(img, 60 * 1024, {{63, 1000, 0}, {2048, 20000, 16}, {22048, 20000, 16}},
                            {{44000, 20000, 16}, {66000, 20000, 12}});
  fixtures::PutFile(img, "/BBS/ONE.DIR", "partition two", 2048);
  fixtures::PutFile(img, "/BBS/TWO.DIR", "partition three", 22048);
  fixtures::PutFile(img, "/AREAS/FIVE.DIR", "logical five", 44000);
  fixtures::PutFile(img, "/AREAS/SIX.DIR", "logical six", 66000);
  // C: is the first primary partition with a FAT file system.
  auto c = Open(img);
  ASSERT_NE(nullptr, c);
  EXPECT_EQ(2, c->Partition());
  EXPECT_EQ(img + ", partition 2", c->Describe());
  struct Case {
    int Partition;
    const char* Name;
    const char* Bytes;
  } cases[] = {{2, "\\BBS\\ONE.DIR", "partition two"}, {3, "\\BBS\\TWO.DIR", "partition three"},
               {5, "\\AREAS\\FIVE.DIR", "logical five"}, {6, "\\AREAS\\SIX.DIR", "logical six"}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.Partition);
    auto image = Open(img, k.Partition);
    ASSERT_NE(nullptr, image);
    OpenResult file = image->OpenInput(k.Name, "X");
    ASSERT_NE(nullptr, file.File);
    EXPECT_EQ(k.Bytes, ReadAll(*file.File));
  }
  EXPECT_NE(std::string::npos, Problem(img, 1).find("partition 1 holds no FAT file system")) << Problem(img, 1);
  EXPECT_EQ(img + ": its partition table has no partition 4", Problem(img, 4));
  EXPECT_EQ(img + ": its partition table has no partition 7", Problem(img, 7));
}

TEST(DiskImageMappingTest, AMappingNamesAnImageAndItsPartition) {
  char name[] = "/tmp/qvmappingXXXXXX";
  ASSERT_NE(nullptr, ::mkdtemp(name));
  const std::string root_ = name;
  const std::string img = root_ + "/disk.img";
  std::ofstream(img) << "x";
  fs::create_directories(root_ + "/folder");
  const auto isFile = [](const std::string& path) { return fs::is_regular_file(path); };
  struct Case {
    std::string Mapping;
    std::optional<ImageLocation> Expected;
  } cases[] = {{img, ImageLocation{img, 0}},
               {img + ":2", ImageLocation{img, 2}},
               {img + ":12", ImageLocation{img, 12}},
               {img + ":0", std::nullopt},
               {img + ":x", std::nullopt},
               {img + ":", std::nullopt},
               {root_ + "/folder", std::nullopt},
               {root_ + "/folder:2", std::nullopt},
               {root_ + "/none.img:1", std::nullopt}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Mapping);
    const std::optional<ImageLocation> got = ImageOfMapping(c.Mapping, isFile);
    ASSERT_EQ(c.Expected.has_value(), got.has_value());
    if (got) {
      EXPECT_EQ(c.Expected->File, got->File);
      EXPECT_EQ(c.Expected->Partition, got->Partition);
    }
  }
  fs::remove_all(root_);
}

// A build without the library says what it lacks, for the drive's report.
TEST(DiskImageMappingTest, ABuildWithoutTheLibrarySaysWhatIsMissing) {
  if (DiskImage::Supported()) GTEST_SKIP() << "built with The Sleuth Kit's library";
  ImageProblem problem;
  EXPECT_EQ(nullptr, DiskImage::Open(ImageLocation{"/srv/emu/hdd.img", 0}, problem));
  EXPECT_EQ(2, problem.ExitCode);
  EXPECT_EQ("/srv/emu/hdd.img: this quorvane was built without The Sleuth Kit's library (libtsk), so it reads no "
            "disk images; rebuild it with libtsk-dev installed, or map the drive to a folder",
            problem.Reason);
}

// Images that are no good: each is refused before the library reads what
// is not there, with the reason, and never holds the run up.
TEST_F(DiskImageTest, RefusesWhatIsNoImageOrPointsPastItsEnd) {
  const std::string fifo = root_ + "/fifo.img";
  ASSERT_EQ(0, ::mkfifo(fifo.c_str(), 0600));
  EXPECT_EQ(fifo + ": not a regular file, so not a disk image", Problem(fifo));
  EXPECT_EQ("/dev/zero: not a regular file, so not a disk image", Problem("/dev/zero"));
  EXPECT_EQ(root_ + "/none.img: No such file or directory", Problem(root_ + "/none.img"));
  const std::string text = root_ + "/text.img";
  std::ofstream(text) << std::string(4096, 't');
  EXPECT_NE(std::string::npos, Problem(text).find("no partition table and no FAT file system")) << Problem(text);
  std::ofstream(root_ + "/tiny.img") << "x";
  EXPECT_EQ(root_ + "/tiny.img: too small to be a disk image (1 bytes)", Problem(root_ + "/tiny.img"));

  // A table whose partition lies past the end of the image: the image was
  // cut short after its table was written.
  const std::string img = root_ + "/cut.img";
  fixtures::MakePartitioned(img, 40 * 1024, {{2048, 60000, 16}});
  fs::resize_file(img, 1024 * 1024);
  EXPECT_EQ(img + ": partition 1 lies past the end of the image (1048576 bytes): the image is cut short or its table "
                  "is damaged",
            Problem(img, 1));
  EXPECT_EQ(img + ": partition 1 lies past the end of the image (1048576 bytes): the image is cut short or its table "
                  "is damaged",
            Problem(img));
}

// A superfloppy of FAT16 whose one file, of five clusters, gets a damaged
// chain: the bytes its clusters hold are all that is read.
class DamagedChainTest : public DiskImageTest {
 protected:
  void SetUp() override {
    DiskImageTest::SetUp();
    if (IsSkipped()) return;
    img_ = root_ + "/fat16.img";
    fixtures::MakeSuperfloppy(img_, 8192, 16);
    const std::string bytes = Slurp(img_);
    cluster_ = static_cast<std::size_t>(static_cast<unsigned char>(bytes[13])) * 512;
    fat_ = (static_cast<std::size_t>(static_cast<unsigned char>(bytes[14])) +
            256u * static_cast<std::size_t>(static_cast<unsigned char>(bytes[15]))) * 512u;
    data_ = std::string(cluster_ * 5, 'd');
    for (std::size_t i = 0; i < 5; ++i) data_[i * cluster_] = static_cast<char>('0' + i);
    fixtures::PutFile(img_, "/AREA.DIR", data_);
  }
  // Sets the FAT entry of `cluster` (the file's first is 2).
  void SetEntry(unsigned cluster, unsigned value) {
    std::fstream out(img_, std::ios::in | std::ios::out | std::ios::binary);
    out.seekp(static_cast<std::streamoff>(fat_ + 2 * cluster));
    const char entry[2] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8)};
    out.write(entry, 2);
  }
  std::string ReadWithin() {
    auto image = Open(img_);
    if (image == nullptr) return "no image";
    OpenResult file = image->OpenInput("\\AREA.DIR", "AREA.DIR");
    if (file.File == nullptr) return "open failed " + std::to_string(file.Error);
    EXPECT_EQ(data_.size(), file.File->Size());
    return ReadAll(*file.File);
  }
  std::string img_;
  std::size_t cluster_ = 0;
  std::size_t fat_ = 0;
  std::string data_;
};

TEST_F(DamagedChainTest, AChainCutShortReadsAsAFileThatEndsThere) {
  ASSERT_EQ(data_, ReadWithin());
  SetEntry(3, 0xFFFF);
  EXPECT_EQ(data_.substr(0, 2 * cluster_), ReadWithin());
}

TEST_F(DamagedChainTest, AChainInALoopIsNoClusterAtAll) {
  // The library refuses a chain that comes back to itself: the file reads
  // as one whose clusters are gone, never as a file without end.
  SetEntry(4, 2);
  EXPECT_EQ("", ReadWithin());
}

TEST_F(DamagedChainTest, AnImageCutInsideAFileReadsUpToItsEnd) {
  // The file's third cluster and what follows are gone.
  const std::size_t third = Slurp(img_).find(std::string(1, '2') + std::string(cluster_ - 1, 'd'));
  ASSERT_NE(std::string::npos, third);
  fs::resize_file(img_, third);
  EXPECT_EQ(data_.substr(0, 2 * cluster_), ReadWithin());
}

// The emulator writes the image while a file of it is open: the file's
// stamp moves, and a read after that reads the image as it is now.
TEST_F(DiskImageTest, AnImageWrittenMeanwhileIsReadAfresh) {
  const std::string img = root_ + "/disk.img";
  fixtures::MakeSuperfloppy(img, 8192, 16);
  fixtures::PutFile(img, "/BBS/UTILS.DIR", "first");
  auto image = Open(img);
  ASSERT_NE(nullptr, image);
  OpenResult file = image->OpenInput("\\BBS\\UTILS.DIR", "UTILS.DIR");
  ASSERT_NE(nullptr, file.File);
  const std::optional<FileStamp> opened = file.File->StampAtOpen();
  ASSERT_TRUE(opened);
  EXPECT_EQ(5u, opened->Size);
  EXPECT_EQ(opened, file.File->StampNow());
  fixtures::PutFile(img, "/BBS/UTILS.DIR", "second, longer");
  const std::optional<FileStamp> now = file.File->StampNow();
  ASSERT_TRUE(now);
  EXPECT_NE(opened, now);
  EXPECT_EQ(14u, now->Size);
  std::string bytes(14, '\0');
  EXPECT_EQ(14u, file.File->ReadAt(0, std::span<std::uint8_t>(reinterpret_cast<std::uint8_t*>(bytes.data()), 14)));
  EXPECT_EQ("second, longer", bytes);
  // A file added meanwhile is found.
  fixtures::PutFile(img, "/BBS/NEW.DIR", "new");
  EXPECT_TRUE(image->IsRegularFile("\\BBS\\NEW.DIR"));
}

}  // namespace
}  // namespace platform
