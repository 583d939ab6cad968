// Writes a synthetic BBS for the benchmark:
//
//   bench_generate ROOT AREAS FILES_PER_AREA [lower]
//
// The board lies on drive C: below ROOT: STATUS.DAT in ROOT/BBS, with
// DataPath C:\BBS\, so that UPLOADS.DAT, VERBOSE.DAT and every area's .DIR
// file lie there too. Run the program with BBS=C:\BBS and
// QUORVANE_DRIVE_C=ROOT: standard output says what was made, then gives
// the two settings as lines a shell can take (as make_fixture does).
//
// Every file has a description of 40 to 62 characters; half of them have an
// extended description of 1 to 4 lines. About 5% are offline and 1% not
// validated, and the upload dates are spread over the three years before
// today, so that a new-files run finds some in every area. The contents come
// from a fixed pseudo-random sequence: the same arguments on the same day
// give the same bytes.
//
// With "lower" the .DIR files are written under lower-case names, so that
// every name the data gives differs in letter case from the host's: the
// board as it is when copied from a system that does not keep case. Up to
// 1,000 areas are named AREA000 on; more are named AR00000 on.
#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "Fixture.h"

namespace {

// splitmix64: small, fast and the same on every host.
class Random {
 public:
  explicit Random(std::uint64_t seed) : state_(seed) {}
  std::uint64_t Next() {
    std::uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  /// A number from `low` to `high`, both included.
  int Between(int low, int high) {
    return low + static_cast<int>(Next() % static_cast<std::uint64_t>(high - low + 1));
  }

 private:
  std::uint64_t state_;
};

const char* const kWords[] = {
    "utility", "archive", "fast",     "VGA",    "demo",    "shareware", "game",    "editor", "modem",  "terminal",
    "BBS",     "door",    "version",  "update", "fixes",   "new",       "for",     "with",   "and",    "the",
    "Sound",   "Blaster", "driver",   "disk",   "tools",   "compress",  "text",    "viewer", "maze",   "adventure",
    "ANSI",    "graphics", "register", "menu",  "support", "mouse",     "printer", "fonts",  "DOS",    "QWK",
    "offline", "reader",  "tagline",  "zmodem", "protocol", "players",  "network", "mail",   "script", "language"};
constexpr int kWordCount = static_cast<int>(sizeof kWords / sizeof kWords[0]);

const char* const kExtensions[] = {".ZIP", ".ARJ", ".LZH", ".EXE", ".TXT", ".GIF", ".ZOO", ""};
constexpr int kExtensionCount = static_cast<int>(sizeof kExtensions / sizeof kExtensions[0]);

const char* const kUploaders[] = {"Sysop",       "Kim Arlow",  "The Wanderer", "Dana Ostrov", "Lee Marsh",
                                  "Night Owl",   "Pat Quill",  "Robin Teague", "Sam Verity",  "Joss Bright",
                                  "Mo Penrith",  "Ari Calder", "Tess Dunmore", "Vic Hollins", "Bo Lanark"};
constexpr int kUploaderCount = static_cast<int>(sizeof kUploaders / sizeof kUploaders[0]);

// Words joined by blanks until the text is `length` long (cut to it).
std::string Words(Random& random, int length) {
  std::string text;
  while (static_cast<int>(text.size()) < length) {
    if (!text.empty()) text += ' ';
    text += kWords[random.Between(0, kWordCount - 1)];
  }
  text.resize(static_cast<std::size_t>(length));
  if (text.back() == ' ') text.back() = '.';
  return text;
}

// A data file written through one large stdio buffer.
class Output {
 public:
  explicit Output(const std::string& path) : path_(path), file_(std::fopen(path.c_str(), "wb")) {
    if (file_ == nullptr) throw std::runtime_error("cannot create " + path);
    std::setvbuf(file_, nullptr, _IOFBF, 1 << 20);
  }
  ~Output() {
    if (file_ != nullptr) std::fclose(file_);
  }
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;
  void Put(const std::string& bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) throw std::runtime_error("cannot write " + path_);
  }
  void Close() {
    FILE* f = file_;
    file_ = nullptr;
    if (std::fclose(f) != 0) throw std::runtime_error("cannot write " + path_);
  }

 private:
  std::string path_;
  FILE* file_;
};

void Generate(const std::string& root, int areas, int filesPerArea, bool lowerCaseDirs) {
  const std::string home = root + "/BBS";
  fixtures::WriteFile(home + "/STATUS.DAT", fixtures::EncodeStatus("C:\\BBS\\"));

  const support::CalendarDate today = fixtures::LocalToday();
  constexpr int kDays = 3 * 365;
  std::vector<std::string> dates;
  for (int offset = 0; offset <= kDays; ++offset) dates.push_back(fixtures::DateText(fixtures::AddDays(today, -offset)));

  Random random(0x5155u);
  Output uploads(home + "/UPLOADS.DAT");
  Output verbose(home + "/VERBOSE.DAT");
  std::int32_t verboseRecords = 0;
  char buf[64];
  for (int area = 0; area < areas; ++area) {
    std::snprintf(buf, sizeof buf, areas <= 1000 ? "AREA%03d" : "AR%05d", area);
    const std::string baseName = buf;
    std::string dirName = baseName + ".DIR";
    if (lowerCaseDirs)
      for (char& c : dirName) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    // A colour code in front, as sysops like them; the list shows the name without it.
    char name[64];
    std::snprintf(name, sizeof name, "\x03%cFile area %d: %s %s", static_cast<char>('1' + area % 7), area + 1,
                  kWords[area % kWordCount], kWords[(area * 7 + 3) % kWordCount]);
    std::snprintf(buf, sizeof buf, "C:\\BBS\\FILES\\%03d\\", area);
    const std::string path = buf;
    uploads.Put(fixtures::EncodeArea(name, baseName, path, 0));

    Output dir(home + "/" + dirName);
    dir.Put(fixtures::EncodeHeader(static_cast<std::int16_t>(filesPerArea)));
    for (int index = 0; index < filesPerArea; ++index) {
      fixtures::FileSpec file;
      std::snprintf(buf, sizeof buf, "F%02X%05d%s", area & 0xFF, index, kExtensions[random.Between(0, kExtensionCount - 1)]);
      file.Name = buf;
      file.Description = Words(random, random.Between(40, 62));
      file.Downloads = static_cast<std::int16_t>(random.Between(0, 2000));
      file.Blocks = static_cast<std::int16_t>(random.Between(1, 32767));
      file.Uploader = kUploaders[random.Between(0, kUploaderCount - 1)];
      file.Date = dates[static_cast<std::size_t>(random.Between(0, kDays))];
      const int status = random.Between(0, 99);
      file.Status = status < 5 ? 2 : (status == 5 ? 1 : 0);
      if (random.Between(0, 1) == 1) {
        std::vector<std::string> lines(static_cast<std::size_t>(random.Between(1, 4)));
        for (std::string& line : lines) line = Words(random, random.Between(20, 50));
        verbose.Put(fixtures::EncodeVerbose(lines));
        file.VerbosePointer = verboseRecords++;
      }
      dir.Put(fixtures::EncodeFile(file));
    }
    dir.Close();
  }
  uploads.Close();
  verbose.Close();
}

}  // namespace

int main(int argc, char** argv) {
  const bool lower = argc == 5 && std::string(argv[4]) == "lower";
  if (argc != 4 && !lower) {
    std::fprintf(stderr, "usage: bench_generate ROOT AREAS FILES_PER_AREA [lower]\n");
    return 2;
  }
  const int areas = std::atoi(argv[2]);
  const int files = std::atoi(argv[3]);
  if (areas < 1 || areas > 32767 || files < 0 || files > 32767) {
    std::fprintf(stderr, "bench_generate: AREAS must be 1 to 32767 and FILES_PER_AREA 0 to 32767\n");
    return 2;
  }
  try {
    Generate(argv[1], areas, files, lower);
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "bench_generate: %s\n", failure.what());
    return 1;
  }
  char* root = ::realpath(argv[1], nullptr);
  if (root == nullptr) {
    std::fprintf(stderr, "bench_generate: %s cannot be found again\n", argv[1]);
    return 1;
  }
  std::printf("# a board of %d areas of %d files (%lld file records) in %s/BBS, with STATUS.DAT, UPLOADS.DAT, "
              "VERBOSE.DAT and the .DIR files%s\n",
              areas, files, static_cast<long long>(areas) * files, root, lower ? " (those in lower case)" : "");
  std::printf("BBS=%s/BBS\nQUORVANE_DRIVE_C=%s\n", root, root);
  std::free(root);
  return 0;
}
