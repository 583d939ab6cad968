// Builds a small BBS from arbitrary bytes (STATUS.DAT, UPLOADS.DAT, .DIR
// files, VERBOSE.DAT, header and selection files, a command line) and lists
// it in-process. Whatever the data, a run ends with an exit code or a fatal
// I/O failure; it never crashes, never changes a BBS file and never leaves
// a temporary list behind.
#include <fuzzer/FuzzedDataProvider.h>

#include <fcntl.h>
#include <unistd.h>

#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "Fixture.h"
#include "app/App.h"
#include "platform/posix/PosixPlatform.h"
#include "support/IoFailure.h"

namespace fs = std::filesystem;

namespace {

std::string gRoot;

// Text without a slash, so that options come only from the tokens below:
// the header and selection files stay inside the scratch folder, and no
// fuzzed name can point the run at a device that never ends.
std::string FreeText(FuzzedDataProvider& in, std::size_t max) {
  std::string s = in.ConsumeRandomLengthString(max);
  for (char& c : s)
    if (c == '/') c = '_';
  return s;
}

void Put(const std::string& path, std::string_view bytes) {
  std::ofstream f(gRoot + "/" + path, std::ios::binary | std::ios::trunc);
  f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Slurp(const std::string& path) {
  std::ifstream f(gRoot + "/" + path, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

// A data file, a folder in its place, or nothing; false when not a file.
bool PlaceOrFolder(FuzzedDataProvider& in, const std::string& path, const std::string& bytes) {
  switch (in.ConsumeIntegralInRange(0, 9)) {
    case 0: return false;
    case 1: fs::create_directories(gRoot + "/" + path); return false;
    default: Put(path, bytes); return true;
  }
}

std::string Flipped(FuzzedDataProvider& in, std::string bytes) {
  const int flips = in.ConsumeIntegralInRange(0, 4);
  for (int i = 0; i < flips && !bytes.empty(); ++i)
    bytes[in.ConsumeIntegralInRange<std::size_t>(0, bytes.size() - 1)] ^= static_cast<char>(in.ConsumeIntegral<std::uint8_t>() | 1);
  return bytes;
}

std::string StatusBytes(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange(0, 5)) {
    case 0: return in.ConsumeRandomLengthString(6000);
    case 1: return fixtures::EncodeStatus("C:\\BBS\\DATA\\", in.ConsumeIntegralInRange<std::size_t>(0, 5700));
    case 2: return fixtures::EncodeStatus(FreeText(in, 40));
    case 3: return Flipped(in, fixtures::EncodeStatus("C:\\BBS\\DATA\\"));
    default: return fixtures::EncodeStatus("C:\\BBS\\DATA\\");
  }
}

std::string UploadsBytes(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 9) == 0) return in.ConsumeRandomLengthString(2000);
  std::string out;
  const int areas = in.ConsumeIntegralInRange(0, 5);
  for (int i = 0; i < areas; ++i) {
    const std::string name = in.ConsumeRandomLengthString(60);
    std::string fileName = in.PickValueInArray<std::string>({"A", "B", "C", "a", "?", "*"});
    if (in.ConsumeIntegralInRange(0, 7) == 0) fileName = FreeText(in, 20);
    std::string path = in.ConsumeBool() ? "C:\\AREA\\" : "C:\\BBS\\DATA\\";
    if (in.ConsumeIntegralInRange(0, 7) == 0) path = FreeText(in, 130);
    out += fixtures::EncodeArea(name, fileName, path, in.ConsumeIntegral<std::uint8_t>());
  }
  if (in.ConsumeIntegralInRange(0, 3) == 0) out += in.ConsumeRandomLengthString(300);
  return out;
}

std::string DirBytes(FuzzedDataProvider& in) {
  if (in.ConsumeIntegralInRange(0, 9) == 0) return in.ConsumeRandomLengthString(1500);
  const int files = in.ConsumeIntegralInRange(0, 6);
  std::int16_t count = static_cast<std::int16_t>(files);
  if (in.ConsumeIntegralInRange(0, 3) == 0) count = in.ConsumeIntegral<std::int16_t>();
  std::string out = fixtures::EncodeHeader(count);
  for (int i = 0; i < files; ++i) {
    fixtures::FileSpec f;
    f.Name = in.ConsumeRandomLengthString(20);
    f.Description = in.ConsumeRandomLengthString(300);
    f.Downloads = in.ConsumeIntegral<std::int16_t>();
    f.Blocks = in.ConsumeIntegral<std::int16_t>();
    f.Uploader = in.ConsumeRandomLengthString(60);
    f.Date = in.ConsumeBool() ? fixtures::DateText(fixtures::AddDays(fixtures::LocalToday(), -in.ConsumeIntegralInRange(-3, 30)))
                              : in.ConsumeRandomLengthString(14);
    f.VerbosePointer = in.ConsumeBool() ? in.ConsumeIntegralInRange(-2, 6) : in.ConsumeIntegral<std::int32_t>();
    f.Status = in.ConsumeIntegral<std::uint8_t>();
    out += fixtures::EncodeFile(f);
  }
  if (in.ConsumeIntegralInRange(0, 3) == 0) out.resize(in.ConsumeIntegralInRange<std::size_t>(0, out.size() + 200));
  return out;
}

std::string VerboseBytes(FuzzedDataProvider& in) {
  std::string out;
  const int records = in.ConsumeIntegralInRange(0, 6);
  for (int i = 0; i < records; ++i) {
    std::vector<std::string> lines;
    for (int l = 0; l < 4; ++l) lines.push_back(in.ConsumeRandomLengthString(300));
    out += fixtures::EncodeVerbose(lines);
  }
  if (in.ConsumeIntegralInRange(0, 3) == 0) out += in.ConsumeRandomLengthString(250);
  return out;
}

std::vector<std::string> Arguments(FuzzedDataProvider& in) {
  std::vector<std::string> args{in.PickValueInArray<std::string>(
      {"OUT.TXT", "out.txt", "SUB/OUT.TXT", "NOWHERE/OUT.TXT", "SUB", "H.TXT", "BBS/DATA/UPLOADS.DAT",
       "bbs/data/a.dir", "BBS/STATUS.DAT", "BBS/DATA/VERBOSE.DAT", "I.TXT", "/dev/null"})};
  const int tokens = in.ConsumeIntegralInRange(0, 8);
  for (int i = 0; i < tokens; ++i) {
    switch (in.ConsumeIntegralInRange(0, 6)) {
      case 0: args.push_back(FreeText(in, 40)); break;
      case 1: args.push_back("/D:" + FreeText(in, 6)); break;
      case 2: args.push_back("/T\"" + FreeText(in, 80)); break;
      default:
        args.push_back(in.PickValueInArray<std::string>({"/H:H.TXT", "/I:I.TXT", "/X:X.TXT", "/H:*.TXT", "/H:SUB",
                                                         "/I:NONE", "/X:SUB", "/N", "/S", "/O", "/#", "/U", "/n/s",
                                                         "/H:", "/I:", "/X:", "/D:"}));
    }
  }
  return args;
}

bool LeftoverTemp() {
  for (const auto& entry : fs::recursive_directory_iterator(gRoot))
    if (entry.path().filename().string().rfind(".quorvane-", 0) == 0) return true;
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string base = (fs::temp_directory_path() / "quorvane-fuzz-XXXXXX").string();
  if (::mkdtemp(base.data()) == nullptr) std::abort();
  gRoot = base;
  if (::chdir(gRoot.c_str()) != 0) std::abort();
  std::atexit([] {
    std::error_code ec;
    fs::remove_all(gRoot, ec);
  });
  ::setenv("BBS", "C:\\BBS", 1);
  ::setenv("QUORVANE_DRIVE_C", gRoot.c_str(), 1);
  // The console is UTF-8, as on most hosts, so that its conversion runs too.
  std::setlocale(LC_CTYPE, "C.UTF-8");
  // The console goes nowhere; the fuzzer's own reports go to standard error.
  const int null = ::open("/dev/null", O_WRONLY);
  if (null >= 0) ::dup2(null, STDOUT_FILENO);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  for (const auto& entry : fs::directory_iterator(gRoot)) fs::remove_all(entry.path());
  fs::create_directories(gRoot + "/BBS/DATA");
  fs::create_directories(gRoot + "/AREA");
  fs::create_directories(gRoot + "/SUB");

  PlaceOrFolder(in, "BBS/STATUS.DAT", StatusBytes(in));
  PlaceOrFolder(in, "BBS/DATA/UPLOADS.DAT", UploadsBytes(in));
  for (const char* dir : {"BBS/DATA/A.DIR", "AREA/A.DIR", "BBS/DATA/B.DIR", "AREA/C.DIR"})
    if (in.ConsumeBool()) PlaceOrFolder(in, dir, DirBytes(in));
  PlaceOrFolder(in, "BBS/DATA/VERBOSE.DAT", VerboseBytes(in));
  for (const char* text : {"H.TXT", "I.TXT", "X.TXT"})
    if (in.ConsumeBool()) PlaceOrFolder(in, text, in.ConsumeRandomLengthString(600));
  const std::vector<std::string> args = Arguments(in);

  const char* kept[] = {"BBS/STATUS.DAT", "BBS/DATA/UPLOADS.DAT", "BBS/DATA/VERBOSE.DAT", "BBS/DATA/A.DIR",
                        "H.TXT", "I.TXT"};
  std::vector<std::string> before;
  std::vector<bool> existed;
  for (const char* name : kept) {
    before.push_back(Slurp(name));
    existed.push_back(fs::exists(gRoot + "/" + name));
  }

  int exitCode = -1;
  {
    platform::PosixPlatform host;
    try {
      exitCode = app::Run(app::SplitCommandLine(args), host);
    } catch (const support::IoFailure& failure) {
      app::ReportFatal(failure, host);
    }
  }
  const bool listed = exitCode == 0 || exitCode == 1;

  // A list that was written is whole: it ends with the footer. A run that
  // failed leaves no list where there was none.
  const std::string target = args.front();
  if (target == "OUT.TXT" || target == "out.txt" || target == "SUB/OUT.TXT") {
    const std::string footer = std::string(" \xFE Compiled with QUORVANE v3.00\r\n \xFE ") +
                               std::string(app::kMakersNotice) + "\r\n\r\n";
    const std::string list = Slurp(target);
    if (listed && (list.size() < footer.size() || list.compare(list.size() - footer.size(), footer.size(), footer) != 0))
      __builtin_trap();
    if (!listed && fs::exists(gRoot + "/" + target)) __builtin_trap();
  }

  // The run writes nothing but its list, and never a list in place of a BBS
  // file: not STATUS.DAT, UPLOADS.DAT or VERBOSE.DAT, which a run that gets
  // as far as the list has read, and not a .DIR file in the data folder,
  // whether or not an area names it. A .DIR name that no area names and no
  // file has yet may become the list. The header and include files the run
  // may or may not have read, so as the target they may be replaced.
  // However the run ended, it leaves no temporary list.
  const char* targetAs[] = {"BBS/STATUS.DAT", "BBS/DATA/UPLOADS.DAT", "BBS/DATA/VERBOSE.DAT", "bbs/data/a.dir",
                            "H.TXT", "I.TXT"};
  for (std::size_t i = 0; i < before.size(); ++i) {
    const bool newDir = i == 3 && !existed[i];
    const bool mayChange = listed && (i >= 4 || newDir) && target == targetAs[i];
    if (!mayChange && Slurp(kept[i]) != before[i]) __builtin_trap();
  }
  if (LeftoverTemp()) __builtin_trap();
  return 0;
}
