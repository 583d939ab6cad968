// Decoding the four BBS record kinds from bytes laid down by the fixture
// encoders, which write the layouts independently of the decoders.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "Fixture.h"
#include "bbsdata/Records.h"

namespace bbsdata {
namespace {

// Copies the viewed text into a string of its own, so the result outlives a decoded record that is
// only a temporary, as in the status test, and compares by content with the expected text.
std::string S(std::string_view v) { return std::string(v); }

std::vector<std::uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Views the first N bytes of the vector as the fixed-size span the decoders take. The span owns
// nothing, so the vector has to outlive it. first<N>() requires at least N bytes, which is why
// most callers assert the encoded size beforehand.
template <std::size_t N>
std::span<const std::uint8_t, N> Fixed(const std::vector<std::uint8_t>& bytes) {
  return std::span<const std::uint8_t>(bytes).first<N>();
}

TEST(RecordsTest, TextFieldReadsTheLengthByteAndNothingBeyondTheField) {
  struct Case {
    std::uint8_t length;
    const char* text;
  };
  // A length above the capacity of 5 is read as 5: the byte after the
  // field belongs to the next one.
  for (const Case c : {Case{0, ""}, Case{1, "A"}, Case{5, "ABCDE"}, Case{6, "ABCDE"}, Case{255, "ABCDE"}}) {
    // The field starts at offset 1 and spans 6 bytes, one for the length and five for text, so 'x'
    // lies before it and 'F' right after it. A length of 6 taken literally would give "ABCDEF";
    // the expected "ABCDE" shows the cut.
    const std::array<std::uint8_t, 8> bytes = {'x', c.length, 'A', 'B', 'C', 'D', 'E', 'F'};
    EXPECT_EQ(c.text, S(TextField(std::span<const std::uint8_t, 8>(bytes), Field{1, 6}))) << int{c.length};
  }
}

TEST(RecordsTest, StatusRecordTakesOnlyTheDataPath) {
  auto bytes = Bytes(fixtures::EncodeStatus("C:\\BBS\\DATA\\"));
  ASSERT_EQ(StatusRecord::kSize, bytes.size());
  // The rest of the record is not read.
  for (std::size_t i = 256; i < bytes.size(); ++i) bytes[i] = 0xFF;
  // The length byte and its text area fill bytes 0 to 255, so the 0xFF bytes from 256 on must
  // leave the 12-character path unchanged.
  EXPECT_EQ("C:\\BBS\\DATA\\", S(DecodeStatusRecord(Fixed<StatusRecord::kSize>(bytes)).DataPath.View()));

  // 255 is the largest length one byte can hold, so this path fills the field up to its last byte.
  const std::string longPath(255, 'P');
  bytes = Bytes(fixtures::EncodeStatus(longPath));
  EXPECT_EQ(longPath, S(DecodeStatusRecord(Fixed<StatusRecord::kSize>(bytes)).DataPath.View()));
}

TEST(RecordsTest, AreaRecordFields) {
  struct Case {
    const char* name;
    const char* fileName;
    const char* path;
    std::uint8_t flags;
    bool dirInAreaPath;
  };
  // DirInAreaPath is the bit with value 4: flags 4 and 0xFF set it, 0 and 0xFB do not. The second
  // name is written as two literals because "\x031" would be read as a single hex escape; split,
  // it is byte 3 followed by the character '1'.
  for (const Case c : {Case{"Utilities", "UTILS", "C:\\FILES\\UTILS\\", 0, false},
                       Case{"\x03" "1Games", "GAMES", "D:\\G\\", 4, true},
                       Case{"", "", "", 0xFB, false},  // every bit but DirInAreaPath
                       Case{"X", "X", "X", 0xFF, true}}) {
    const auto bytes = Bytes(fixtures::EncodeArea(c.name, c.fileName, c.path, c.flags));
    ASSERT_EQ(AreaRecord::kSize, bytes.size());
    const AreaRecord a = DecodeAreaRecord(Fixed<AreaRecord::kSize>(bytes));
    EXPECT_EQ(c.name, S(a.AreaName.View()));
    EXPECT_EQ(c.fileName, S(a.AreaFileName.View()));
    EXPECT_EQ(c.path, S(a.AreaPath.View()));
    EXPECT_EQ(c.flags, a.AreaFlags);
    EXPECT_EQ(c.dirInAreaPath, a.DirInAreaPath()) << int{c.flags};
  }
}

TEST(RecordsTest, AreaFieldsStayAtTheirOffsetsWhenEveryLengthByteIs255) {
  const std::string name(40, 'N'), fileName(12, 'F'), path(108, 'P');
  auto bytes = Bytes(fixtures::EncodeArea(name, fileName, path, 4));
  // Each text field is a length byte plus its capacity: the name takes 0 to 40, the file name 41
  // to 53 and the path starts at 54. With all three texts at full capacity, a length of 255 has to
  // be cut back to 40, 12 and 108, or a field would run into its neighbour.
  bytes[0] = bytes[41] = bytes[54] = 255;
  const AreaRecord a = DecodeAreaRecord(Fixed<AreaRecord::kSize>(bytes));
  EXPECT_EQ(name, S(a.AreaName.View()));
  EXPECT_EQ(fileName, S(a.AreaFileName.View()));
  EXPECT_EQ(path, S(a.AreaPath.View()));
  EXPECT_EQ(4, a.AreaFlags);
}

TEST(RecordsTest, FileRecordFields) {
  struct Case {
    fixtures::FileSpec file;
    bool notValidated;
    bool offline;
  };
  // Status bit 1 means not validated and bit 2 offline, so 3 sets both and 0xFC, with the other
  // six bits on, sets neither. The numbers cover both ends of their signed 16-bit and 32-bit
  // ranges. The smallest 32-bit value is written as a subtraction because 2147483648 does not fit
  // an int.
  const std::vector<Case> cases = {
      {{"PKTOOLS.ZIP", "Archive helpers", 12, 10, "Sysop", "03/21/93", 7, 0}, false, false},
      {{"A", "", 0, 0, "", "", -1, 1}, true, false},
      {{"B.TXT", "x", -1, -32768, "U", "01/01/00", 0, 2}, false, true},
      {{"C.TXT", "y", 32767, 32767, "V", "12/31/99", -2147483647 - 1, 3}, true, true},
      {{"D.TXT", "z", 1, 1, "W", "1/5/93", 2147483647, 0xFC}, false, false},
  };
  for (const Case& c : cases) {
    const auto bytes = Bytes(fixtures::EncodeFile(c.file));
    ASSERT_EQ(FileRecordView::kSize, bytes.size());
    const FileRecordView f(Fixed<FileRecordView::kSize>(bytes));
    EXPECT_EQ(c.file.Name, S(f.FileName()));
    EXPECT_EQ(c.file.Description, S(f.Description()));
    EXPECT_EQ(c.file.Downloads, f.Downloads());
    EXPECT_EQ(c.file.Blocks, f.Blocks());
    EXPECT_EQ(c.file.Uploader, S(f.Uploader()));
    EXPECT_EQ(c.file.Date, S(f.UploadDate()));
    EXPECT_EQ(c.file.VerbosePointer, f.VerbosePointer());
    EXPECT_EQ(c.file.Status, f.FileStatus());
    EXPECT_EQ(c.notValidated, f.NotValidated()) << c.file.Name;
    EXPECT_EQ(c.offline, f.Offline()) << c.file.Name;
  }
}

TEST(RecordsTest, FileFieldsStayAtTheirOffsetsWhenEveryLengthByteIs255) {
  // Texts fill their fields, and the numbers are made of differing bytes: 513 is 0x0201 and 1027
  // is 0x0403. A swapped byte order or a read shifted by one byte therefore gives another value.
  fixtures::FileSpec file{std::string(12, 'F'), std::string(62, 'D'), 513, 1027, std::string(36, 'U'),
                          std::string(10, '9'), 0x01020304, 2};
  auto bytes = Bytes(fixtures::EncodeFile(file));
  // These are the length bytes of name, description, uploader and date. Their capacities of 12,
  // 62, 36 and 10 put the ends of the fields at bytes 12, 75, 119 and 130.
  for (std::size_t at : {0u, 13u, 83u, 120u}) bytes[at] = 255;
  // The bytes the system does not read hold values that would show if a
  // field were taken from the wrong place.
  bytes[78] = bytes[81] = bytes[82] = 0x55;
  for (std::size_t i = 136; i < FileRecordView::kSize; ++i) bytes[i] = 0x66;
  const FileRecordView f(Fixed<FileRecordView::kSize>(bytes));
  EXPECT_EQ(file.Name, S(f.FileName()));
  EXPECT_EQ(file.Description, S(f.Description()));
  EXPECT_EQ(513, f.Downloads());
  EXPECT_EQ(1027, f.Blocks());
  EXPECT_EQ(file.Uploader, S(f.Uploader()));
  EXPECT_EQ(file.Date, S(f.UploadDate()));
  EXPECT_EQ(0x01020304, f.VerbosePointer());
  EXPECT_EQ(2, f.FileStatus());
}

TEST(RecordsTest, HeaderCountIsTheBlocksPosition) {
  // 300 is 0x012C, so its two bytes differ and a swap would show. The negative counts have to come
  // back negative: the value is read as signed and is not limited to zero or more.
  for (const std::int16_t count : {std::int16_t{0}, std::int16_t{1}, std::int16_t{300}, std::int16_t{-1},
                                   std::int16_t{32767}, std::int16_t{-32768}}) {
    auto bytes = Bytes(fixtures::EncodeHeader(count));
    ASSERT_EQ(file_layout::kSize, bytes.size());
    // Nothing else of the header is read.
    for (std::size_t i = 0; i < bytes.size(); ++i)
      if (i != 79 && i != 80) bytes[i] = 0xAA;
    // Bytes 79 and 80 are where a file record keeps Blocks. With 0xAA everywhere else, a read one
    // byte off would mix in 0xAA and miss the count.
    EXPECT_EQ(count, HeaderFileCount(Fixed<file_layout::kSize>(bytes)));
  }
}

TEST(RecordsTest, VerboseRecordLines) {
  struct Case {
    std::vector<std::string> lines;
  };
  const std::vector<Case> cases = {
      {{"one", "two", "three", "four"}},
      {{"only"}},
      {{"", "after an empty line"}},
      {{std::string(50, 'a'), std::string(50, 'b'), std::string(50, 'c'), std::string(50, 'd')}},
  };
  for (const Case& c : cases) {
    const auto bytes = Bytes(fixtures::EncodeVerbose(c.lines));
    ASSERT_EQ(verbose_layout::kSize, bytes.size());
    const auto v = VerboseLines(Fixed<verbose_layout::kSize>(bytes));
    // A record has four line slots. Those beyond the lines given to the encoder must decode as
    // empty, so {"only"} expects "only" and three empty strings.
    for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(i < c.lines.size() ? c.lines[i] : "", S(v[i])) << "line " << i + 1;
  }

  auto bytes = Bytes(fixtures::EncodeVerbose({std::string(50, '1'), std::string(50, '2'), std::string(50, '3'),
                                              std::string(50, '4')}));
  for (std::size_t at : {0u, 51u, 102u, 153u}) bytes[at] = 255;
  const auto v = VerboseLines(Fixed<verbose_layout::kSize>(bytes));
  for (std::size_t i = 0; i < 4; ++i)
    EXPECT_EQ(std::string(50, static_cast<char>('1' + i)), S(v[i])) << "line " << i + 1;
}

}  // namespace
}  // namespace bbsdata
