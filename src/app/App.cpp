#include "app/App.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <string>

#include "bbsdata/Records.h"
#include "bbsdata/RecordFile.h"
#include "listing/AreaSection.h"
#include "listing/AtomSink.h"
#include "listing/HtmlSink.h"
#include "listing/IsoDate.h"
#include "listing/JsonSink.h"
#include "listing/Utf8Copy.h"
#include "listing/ListWriter.h"
#include "listing/Preamble.h"
#include "listing/Selection.h"
#include "listing/SinkThreads.h"
#include "listing/Statistics.h"
#include "listing/TextList.h"
#include "platform/DosName.h"
#include "support/Cp437.h"
#include "support/Dates.h"
#include "support/ExitCode.h"
#include "support/IoFailure.h"
#include "support/Text.h"

namespace app {

using platform::Colour;
using support::ExitCode;
using support::ExitStatus;
using support::Text;

const std::string_view kUsageLines[9] = {
    "\xFE QUORVANE.EXE outfile [options]",
    "",
    "/H:<file>  Include header <file> at top of list   /O  Don't list OFFLINE files",
    "/I:<file>  Only include directories in <file>     /N  Only list NEW files",
    "/X:<file>  Exclude files/directories in <file>    /S  Don't list statistics",
    "/D:<days>  File <days> old listed as new          /#  Include download counter",
    "/T\"title\"  File list title                        /U  Include uploader name",
    "",
    "Refer to documentation for further help on commands.",
};

namespace {

void ConsoleLine(platform::Platform& host, std::string_view text) {
  host.ConsoleWrite(text);
  host.ConsoleWrite("\n");
}

void WriteBanner(platform::Platform& host) {
  host.ConsoleWrite("\n");
  host.ConsoleColour(Colour::Yellow);
  host.ConsoleWrite(VersionText());
  host.ConsoleColour(Colour::LightMagenta);
  host.ConsoleWrite(" \xF9 Compiled March 21st, 1993 \xF9 ");
  host.ConsoleColour(Colour::LightCyan);
  ConsoleLine(host, "Master File Generator");
  host.ConsoleColour(Colour::Cyan);
  ConsoleLine(host, kMakersNotice);
  host.ConsoleWrite("\n");
}

// Opens one of the data files that stay open for the run; why it cannot be
// opened, or empty.
std::string OpenDataFile(platform::Platform& host, bbsdata::RecordFile& records, const Text& name) {
  platform::OpenResult opened = host.OpenInput(host.Resolve(name));
  if (!opened.File) return opened.Reason();
  records.Open(std::move(opened.File), std::string(name.View()));
  return std::string();
}

// What a host user needs to know when STATUS.DAT is not found: where the
// run looked, and how BBS points it elsewhere.
void ReportStatusFile(platform::Platform& host, const Text& statusName, const Text& prefix, const std::string& reason) {
  const platform::ResolvedName status = host.Resolve(statusName);
  host.HintAtUnmappedDrive(status);
  host.Report(platform::FileReport("STATUS.DAT", status, reason));
  const std::string looked = prefix.Empty() ? "BBS is not set, so STATUS.DAT was looked for in the current folder, " +
                                                  host.CurrentFolder()
                                            : "BBS is " + host.ShowData(prefix.View().substr(0, prefix.Length() - 1));
  host.Report(looked + "; set BBS to the folder that holds STATUS.DAT, as a host path (BBS=/srv/dos/BBS) "
                 "or as the board names it (BBS='C:\\BBS' with QUORVANE_DRIVE_C set to the folder of drive C:)");
}

void ListFileMessage(platform::Platform& host, std::string_view what, const std::string& listName) {
  std::string upper(listName);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  host.ConsoleWrite("\xFE ");
  host.ConsoleWrite(what);
  host.ConsoleWrite(" file listing \"");
  host.ConsoleWriteData(upper);
  ConsoleLine(host, "\".");
}

// The list's own line on standard error: its name as typed, where it is on
// the host and why it cannot be made.
void ReportListFile(platform::Platform& host, const std::string& listName, std::string_view reason) {
  const platform::ResolvedName list = host.Resolve(listName);
  host.HintAtUnmappedDrive(list);
  host.Report(platform::FileReport(platform::ShowHostPath(listName), list, reason));
}

// Warns of a file option whose value the 12 characters of the option cut,
// and of option text that does what was likely not meant.
void WarnOfCutOptionValues(platform::Platform& host, const std::vector<std::string>& params) {
  for (const CutOptionValue& cut : CutOptionValues(params))
    host.Warning(cut.Keyword + host.ShowData(cut.Typed) + " is cut to its first 12 characters: " +
                 host.ShowData(cut.Kept));
  for (const std::string& surprise : OptionSurprises(params)) host.Warning(host.ShowData(surprise));
}

// The names the list must never take: every .DIR file an area record names,
// at both places and whether or not the area is listed, and the folders of
// the board's databases.
platform::ProtectedFiles BbsFilesOf(bbsdata::RecordFile& uploads, std::string_view dataPath, const Text& statusFolder) {
  platform::ProtectedFiles protect;
  protect.Files = AreaDirNames(uploads, dataPath);
  protect.DatabaseFolders = {std::string(dataPath), std::string(statusFolder.View())};
  return protect;
}

// Where a list or a companion is on the host, for the lines after a run.
std::string WhereOnHost(platform::Platform& host, const std::string& name) {
  if (name == "-") return "standard output";
  std::string where = host.Resolve(name).NamedPath;
  if (!where.empty() && where.front() != '/') where = host.CurrentFolder() + "/" + where;
  return where;
}

// Why an output cannot be made: for a folder on its path that does not
// exist, the first such folder; else the host's text for the error.
std::string OutputFailure(platform::Platform& host, const std::string& name, int error) {
  if (error == ENOENT && name != "-") {
    std::string folder = WhereOnHost(host, name);
    std::string missing;
    for (std::size_t slash; (slash = folder.rfind('/')) != std::string::npos && slash > 0;) {
      folder.resize(slash);
      if (host.IsHostFolder(folder)) break;
      missing = folder;
    }
    if (!missing.empty()) return "folder " + platform::ShowHostPath(missing) + " does not exist";
  }
  return std::strerror(error);
}

// The line after Done on a terminal: what the list holds and where it is.
void ShowSummary(platform::Platform& host, const listing::AreaLoopResult& areas, std::uint64_t listBytes,
                 const std::string& listName) {
  const auto grouped = [](std::int64_t n) { return std::string(support::GroupThousands(support::IntToStr(n)).View()); };
  const std::int64_t files = areas.ListedOnlineFiles + areas.ListedOfflineFiles;
  std::string line = "  " + grouped(files) + (files == 1 ? " file" : " files") + " in " + grouped(areas.ListedAreas) +
                     (areas.ListedAreas == 1 ? " area" : " areas") + ", " +
                     grouped(static_cast<std::int64_t>(listBytes)) + " bytes of list: ";
  host.ConsoleWrite(line);
  host.ConsoleWriteData(support::Utf8ToCp437(WhereOnHost(host, listName)));
  ConsoleLine(host, "");
}

// This moment as an RFC 3339 timestamp in local time, with its offset:
// 2026-12-24T21:05:09+01:00.
std::string TimestampNow() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  if (const std::tm* t = std::localtime(&now)) local = *t;
  char text[40];
  const std::size_t n = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  // %z gives +0100; RFC 3339 wants +01:00.
  if (n < 5) return std::string(text, n);
  return std::string(text, n - 2) + ":" + std::string(text + n - 2, 2);
}

// A file written beside the list from the same pass.
enum class CompanionKind { Html, Utf8, Json, Atom };
struct Companion {
  CompanionKind Kind;
  const char* What;
  std::string Name;
  std::unique_ptr<platform::OutputFile> File;
};

std::vector<Companion> CompanionsAsked(const HostOptions& options) {
  std::vector<Companion> companions;
  if (!options.HtmlFile.empty()) companions.push_back({CompanionKind::Html, "web page", options.HtmlFile, nullptr});
  if (!options.Utf8File.empty()) companions.push_back({CompanionKind::Utf8, "UTF-8 copy", options.Utf8File, nullptr});
  if (!options.JsonFile.empty()) companions.push_back({CompanionKind::Json, "JSON data", options.JsonFile, nullptr});
  if (!options.AtomFile.empty()) companions.push_back({CompanionKind::Atom, "Atom feed", options.AtomFile, nullptr});
  return companions;
}

// A companion must not take the place of the list or of another one.
bool CompanionsApart(platform::Platform& host, const std::vector<Companion>& companions, const std::string& listName) {
  for (std::size_t i = 0; i < companions.size(); ++i) {
    const platform::ResolvedName companion = host.Resolve(companions[i].Name);
    if (host.SameFile(companion, host.Resolve(listName))) {
      host.Report("" + platform::ShowHostPath(companions[i].Name) + ": the " + companions[i].What +
                     " would be the list file");
      return false;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (host.SameFile(companion, host.Resolve(companions[j].Name))) {
        host.Report("" + platform::ShowHostPath(companions[i].Name) + ": the " + companions[i].What +
                       " would be the " + companions[j].What);
        return false;
      }
  }
  return true;
}

// The link template and the public URL are text for the page, the data
// and the feed: a byte of another character set (a setting saved in
// Latin-1) or a character that no XML may hold would make the feed
// unreadable and the data no UTF-8, so such a setting is refused before
// the run.
bool LinkSettingsAreText(platform::Platform& host, const std::vector<Companion>& companions) {
  const bool linked = std::any_of(companions.begin(), companions.end(),
                                  [](const Companion& c) { return c.Kind != CompanionKind::Utf8; });
  for (const char* name : {"QUORVANE_FILE_URL", "QUORVANE_PUBLIC_URL"}) {
    const std::string url = host.GetEnv(name).value_or("");
    const std::size_t at = linked ? support::FirstNonText(url) : std::string::npos;
    if (at == std::string::npos) continue;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(url[at]);
    host.Report(std::string(name) + " is not UTF-8 text: its byte " + std::to_string(at + 1) + " (0x" + kHex[byte >> 4] +
                kHex[byte & 15] +
                ") starts a control character, U+FFFE, U+FFFF, an encoded surrogate or no UTF-8 at all; "
                "write it in UTF-8 (a board.conf saved in Latin-1 has such bytes)");
    return false;
  }
  return true;
}

// The end of a --check run: what a run would have written, the drives it
// used, and the exit code: 0, or 3 when there were warnings.
int ReportCheck(platform::Platform& host, const listing::AreaLoopResult& areas, std::uint64_t listBytes,
                const std::string& listName, const listing::ListOptions& options) {
  const auto grouped = [](std::int64_t n) {
    return std::string(support::GroupThousands(support::IntToStr(n)).View());
  };
  host.Report("check: " + std::to_string(areas.ListedAreas) + " of " + std::to_string(areas.Areas) +
                 " areas would be listed; " + std::to_string(areas.Areas - areas.SelectedAreas) +
                 " left out by the include and exclude lists, " + std::to_string(areas.SkippedAreas) +
                 " skipped for want of a .DIR file");
  host.Report("check: " + grouped(areas.ListedOnlineFiles) + " online and " +
                 grouped(areas.ListedOfflineFiles) + " offline files would be listed" +
                 (options.NewOnly ? " (new files only)" : "") + ", " + grouped(areas.ListedBytes) + " bytes of them");
  host.Report("check: the list would have " + grouped(static_cast<std::int64_t>(listBytes)) +
                 " bytes and be written to " + platform::ShowHostPath(WhereOnHost(host, listName)));
  for (const platform::DriveMapping& drive : host.MappedDrives())
    host.Report(std::string("check: drive ") + drive.Letter + ": is " + platform::ShowHostPath(drive.Folder) +
                   " (" + platform::ShowHostPath(drive.Source) +
                   (drive.FolderExists ? ")" : "; the folder does not exist)"));
  const int warnings = host.WarningCount();
  host.Report("check: " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                 "; nothing was written");
  return ExitStatus(warnings > 0 ? ExitCode::CheckWarnings : ExitCode::Success);
}

}  // namespace

std::vector<std::string> AreaDirNames(bbsdata::RecordFile& uploads, std::string_view dataPath) {
  std::vector<std::string> names;
  const std::int64_t areas = std::min(uploads.RecordCount(), bbsdata::kMaxAreas);
  names.reserve(static_cast<std::size_t>(areas) * 2);
  for (std::int64_t index = 0; index < areas; ++index) {
    uploads.Seek(index);
    const bbsdata::AreaRecord area = bbsdata::DecodeAreaRecord(uploads.ReadRecord<bbsdata::AreaRecord::kSize>());
    for (std::string_view folder : {dataPath, area.AreaPath.View()})
      names.push_back(std::string(folder) + std::string(area.AreaFileName.View()) + ".DIR");
  }
  return names;
}

std::vector<platform::NamedReadFile> FilesNamedToRead(platform::Platform& host, const listing::ListOptions& options) {
  using Kind = platform::NamedReadFile::NameKind;
  std::vector<platform::NamedReadFile> files;
  if (const auto conf = host.GetEnv("QUORVANE_EMULATOR_CONF"); conf && !conf->empty())
    files.push_back({*conf, Kind::Host, "the emulator configuration (QUORVANE_EMULATOR_CONF)"});
  const std::pair<const support::PString<255>*, const char*> named[] = {
      {&options.HeaderFile, "the header file (/H:)"},
      {&options.IncludeFile, "the include file (/I:)"},
      {&options.ExcludeFile, "the exclude file (/X:)"},
  };
  for (const auto& [name, what] : named)
    if (!name->Empty()) files.push_back({std::string(name->View()), Kind::Dos, what});
  return files;
}

void WriteUsage(platform::Platform& host) {
  for (std::string_view line : kUsageLines) ConsoleLine(host, line);
}

std::string VersionText() { return "QUORVANE v" + std::string(kVersion); }

namespace {

// The data files that the run reads from start to end, and where they are.
struct DataFiles {
  /// The BBS folder from BBS, with its backslash; empty for the current one.
  Text Prefix;
  /// DataPath of STATUS.DAT: the folder of the other data files.
  support::PString<255> DataPath;
  // VERBOSE.DAT is read where the files point, mostly forwards.
  bbsdata::RecordFile Uploads{bbsdata::AreaRecord::kSize, 16 * 1024};
  bbsdata::RecordFile Verbose{bbsdata::verbose_layout::kSize, 128 * 1024};
};

// Reads STATUS.DAT and opens UPLOADS.DAT and VERBOSE.DAT, which stay open
// to the end of the run; the exit code when one of them cannot be opened,
// else 0.
int OpenDataFiles(platform::Platform& host, DataFiles& files) {
  const auto bbs = host.GetEnv("BBS");
  if (bbs && !bbs->empty()) files.Prefix = support::AddBackslash(*bbs);
  Text statusName = files.Prefix;
  statusName += "STATUS.DAT";
  // DOS held the name in 255 characters; a longer BBS names another file.
  if (bbs && bbs->size() + (bbs->back() == '\\' ? 0 : 1) + 10 > Text::kCapacity)
    host.Warning("BBS is " + std::to_string(bbs->size()) +
                 " characters long; with a backslash and STATUS.DAT after it, the name is cut to the " +
                 std::to_string(Text::kCapacity) + " characters DOS held: " + host.ShowData(statusName));
  platform::OpenResult opened = host.OpenInput(host.Resolve(statusName));
  if (!opened.File) {
    ConsoleLine(host, "\xFE Unable to open STATUS.DAT data file.  Please move NORBEQ.EXE into the main");
    ConsoleLine(host, "  BBS directory, or create a SET BBS= environment variable.");
    ReportStatusFile(host, statusName, files.Prefix, opened.Reason());
    return ExitStatus(ExitCode::DataFileMissing);
  }
  bbsdata::RecordFile status(bbsdata::StatusRecord::kSize, bbsdata::StatusRecord::kSize);
  status.Open(std::move(opened.File), std::string(statusName.View()));
  files.DataPath = bbsdata::DecodeStatusRecord(status.ReadRecord<bbsdata::StatusRecord::kSize>()).DataPath;
  status.Close();

  for (const auto& [records, baseName] :
       {std::pair{&files.Uploads, "UPLOADS.DAT"}, std::pair{&files.Verbose, "VERBOSE.DAT"}}) {
    Text name = files.DataPath;
    name += baseName;
    if (const std::string reason = OpenDataFile(host, *records, name); !reason.empty()) {
      host.ConsoleWrite("\xFE Unable to open ");
      host.ConsoleWriteData(files.DataPath);
      host.ConsoleWrite(baseName);
      ConsoleLine(host, " data file.");
      const platform::ResolvedName data = host.Resolve(name);
      host.HintAtUnmappedDrive(data);
      host.Report(platform::FileReport(baseName, data, reason));
      return ExitStatus(ExitCode::DataFileMissing);
    }
  }
  return 0;
}

// The files the run writes: the list and its companions, each a temporary
// file until the whole run has succeeded (under --check, outputs that
// discard what they get).
struct Outputs {
  std::unique_ptr<platform::OutputFile> List;
  std::vector<Companion> Companions;
};

// Makes the list and its companions before anything is written; the exit
// code when one cannot be made, else 0.
int MakeOutputs(platform::Platform& host, const std::string& listName, const HostOptions& hostOptions,
                const platform::ProtectedFiles& protect, Outputs& outputs) {
  const auto make = [&](const std::string& name) {
    return hostOptions.Check ? host.CheckOutput(name, protect) : host.CreateOutput(name, protect);
  };
  outputs.Companions = CompanionsAsked(hostOptions);
  if (!CompanionsApart(host, outputs.Companions, listName) || !LinkSettingsAreText(host, outputs.Companions)) {
    ListFileMessage(host, "Unable to create", listName);
    return ExitStatus(ExitCode::CannotCreateList);
  }
  platform::CreateResult created = make(listName);
  if (!created.File) {
    ListFileMessage(host, "Unable to create", listName);
    if (!created.Refusal.empty()) host.Report(created.Refusal);
    else ReportListFile(host, listName, OutputFailure(host, listName, created.Error));
    return ExitStatus(ExitCode::CannotCreateList);
  }
  outputs.List = std::move(created.File);
  for (Companion& companion : outputs.Companions) {
    platform::CreateResult made = make(companion.Name);
    if (!made.File) {
      ListFileMessage(host, "Unable to create", listName);
      if (!made.Refusal.empty()) host.Report(made.Refusal);
      else {
        const platform::ResolvedName name = host.Resolve(companion.Name);
        host.HintAtUnmappedDrive(name);
        host.Report(platform::FileReport(std::string(companion.What) + " " + platform::ShowHostPath(companion.Name),
                                            name, OutputFailure(host, companion.Name, made.Error)));
      }
      return ExitStatus(ExitCode::CannotCreateList);
    }
    companion.File = std::move(made.File);
  }
  return 0;
}

// The progress line of every area on the console: on a terminal it also
// tells how far the run is; elsewhere it is the DOS program's line, byte
// for byte.
class ConsoleProgress final : public listing::ListingSink {
 public:
  explicit ConsoleProgress(platform::Console& console) : console_(console) {}
  void Progress(const listing::AreaProgress& area) override {
    console_.ConsoleClearEol();
    console_.ConsoleWrite("   \xC0 ");
    console_.ConsoleWriteData(area.Name);
    if (console_.ConsoleIsTerminal())
      console_.ConsoleWrite("  (area " + std::to_string(area.Index + 1) + " of " + std::to_string(area.Count) + ")");
    console_.ConsoleWrite("\r");
  }
  void Begin(const listing::ListStart&) override {}
  void AreaBegin(const listing::AreaHeading&) override {}
  void Entry(const listing::ListedEntry&) override {}
  void AreaEnd(const listing::AreaTotals&) override {}
  void Statistics(const listing::StatisticsTable&) override {}
  void End() override {}

 private:
  platform::Console& console_;
};

// The warnings for the areas the loop skipped for want of a .DIR file: the
// first ones by name and both places looked at, the rest in one line.
void WarnOfSkippedAreas(const listing::AreaLoopResult& areas, platform::Platform& host) {
  for (const listing::SkippedArea& area : areas.Skipped) {
    const platform::ResolvedName inDataPath = host.Resolve(area.InDataPath);
    const platform::ResolvedName inAreaPath = host.Resolve(area.InAreaPath);
    host.HintAtUnmappedDrive(inDataPath);
    host.HintAtUnmappedDrive(inAreaPath);
    host.Warning("area " + std::to_string(area.Number) + " \"" + host.ShowData(area.Name) +
                 "\" is skipped: its .DIR file is neither " + platform::ShowHostPath(inDataPath.Where()) + " nor " +
                 platform::ShowHostPath(inAreaPath.Where()));
  }
  if (areas.SkippedAreas > listing::kNamedWarnings)
    host.Warning(std::to_string(areas.SkippedAreas - listing::kNamedWarnings) +
                 " more areas are skipped, each for want of its .DIR file");
}

// The warnings for the areas whose .DIR file changed while it was read.
void WarnOfChangedAreas(const listing::AreaLoopResult& areas, platform::Platform& host) {
  using Outcome = listing::ChangedArea::Outcome;
  for (const listing::ChangedArea& area : areas.Changed) {
    const std::string named = "area " + std::to_string(area.Number) + " \"" + host.ShowData(area.Name) + "\"";
    const std::string dir = host.ShowData(area.DirName);
    switch (area.What) {
      case Outcome::ReadAgain:
        host.Warning(dir + " changed while it was read; " + named + " is listed as it was read again");
        break;
      case Outcome::LeftOut:
        host.Warning(named + " is left out: its .DIR file " + dir + " changed each of the " +
                     std::to_string(area.Readings) + " times it was read");
        break;
      case Outcome::MayMix:
        host.Warning(dir + " changed while it was read; " + named + " may show some of its files as they were before");
        break;
    }
  }
}

// The folder of a host path, with its "/", and its file name.
std::pair<std::string, std::string> FolderAndName(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {std::string(), path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// The file name of `other` when it lies in the folder of `companion`, for
// a link from one to the other; empty when it does not. The folders are
// those the names lead to, whatever way they were typed.
std::string NameBeside(platform::Platform& host, const std::string& companion, const std::string& other) {
  if (companion.empty() || other.empty() || companion == "-" || other == "-") return {};
  const std::string folder = host.OutputFolder(host.Resolve(companion));
  return !folder.empty() && folder == host.OutputFolder(host.Resolve(other)) ? FolderAndName(other).second : std::string();
}

// The id of a feed: the board's own, and the same from run to run, made of
// where the board's data and the feed lie on the host (a hash, which shows
// neither), and the public URL when there is one.
std::string FeedId(platform::Platform& host, const std::string& feedName) {
  const std::string bbs = host.GetEnv("BBS").value_or("");
  const std::string status =
      (bbs.empty() ? std::string() : std::string(support::AddBackslash(bbs).View())) + "STATUS.DAT";
  const std::string key = WhereOnHost(host, status) + '\n' + host.OutputFolder(host.Resolve(feedName)) + '/' +
                          FolderAndName(feedName).second + '\n' + host.GetEnv("QUORVANE_PUBLIC_URL").value_or("");
  std::uint64_t hash = 14695981039346656037ULL;  // FNV-1a
  for (const char c : key) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211ULL;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string id = "urn:quorvane:feed:";
  for (int shift = 60; shift >= 0; shift -= 4) id += kHex[(hash >> shift) & 15];
  return id;
}

// The further files of a long web page (its data, and its rows in pages
// for a browser without scripts), made beside the page as the page needs
// them. Each is guarded as the companions are, and put in place with them.
class PageFiles : public listing::HtmlSink::FileMaker {
 public:
  PageFiles(platform::Platform& host, const HostOptions& options, const platform::ProtectedFiles& protect,
            const std::string& listName)
      : host_(host), options_(options), protect_(protect), listName_(listName) {}

  /// Files are made on the thread of the pass, when the page is made on a
  /// thread of its own.
  void MakeThrough(listing::SinkThreads* threads) { threads_ = threads; }

  platform::OutputFile* Make(const std::string& fileName) override {
    if (threads_ == nullptr) return MakeHere(fileName);
    platform::OutputFile* made = nullptr;
    threads_->OnPassThread([&] { made = MakeHere(fileName); });
    return made;
  }

  platform::OutputFile* MakeHere(const std::string& fileName) {
    // A page on standard output holds everything itself.
    if (options_.HtmlFile == "-") return nullptr;
    const std::string name = FolderAndName(options_.HtmlFile).first + fileName;
    const platform::ResolvedName resolved = host_.Resolve(name);
    const bool mayBeALink = host_.MayBeALink(resolved);
    for (const std::string* other : {&listName_, &options_.Utf8File, &options_.JsonFile, &options_.AtomFile})
      if (!other->empty() && (mayBeALink || SameName(*other, fileName)) && host_.SameFile(resolved, host_.Resolve(*other)))
        throw support::IoFailure(ExitStatus(ExitCode::CannotCreateList), "creating", name,
                                 "a file of the web page would be " + platform::ShowHostPath(*other));
    // A long page has a file per 20,000 entries, and the whole guard looks
    // up every .DIR name of the board for each; a name that cannot be
    // another file by a link can only be a file of its own name, so only
    // those are looked at.
    if (!mayBeALink) byName_ = protect_.Named(fileName);
    const platform::ProtectedFiles& protect = mayBeALink ? protect_ : byName_;
    platform::CreateResult made = options_.Check ? host_.CheckOutput(name, protect) : host_.CreateOutput(name, protect);
    if (!made.File) {
      if (!made.Refusal.empty()) host_.Report(made.Refusal);
      throw support::IoFailure(ExitStatus(ExitCode::CannotCreateList), "creating", name,
                               made.Refusal.empty() ? std::strerror(made.Error) : "a file of the board");
    }
    files_.push_back({name, std::move(made.File)});
    return files_.back().second.get();
  }

  // Whether the last part of `name` (a host or DOS name) is `fileName`, in
  // any letter case.
  static bool SameName(const std::string& name, const std::string& fileName) {
    const std::size_t cut = name.find_last_of("\\/:");
    return platform::EqualIgnoringCase(std::string_view(name).substr(cut == std::string::npos ? 0 : cut + 1), fileName);
  }
  /// Completes every file and checks that it can be put in place, as the
  /// companions are checked before any output is put in place; finds the
  /// pages that an earlier run made beyond this run's.
  bool Ready() {
    for (auto& file : files_)
      if (!file.second->Ready()) return false;
    FindStalePages();
    return true;
  }

  /// Removes the pages of an earlier run that this run has not made again,
  /// once every output is in place; a page that cannot be removed is said.
  void RemoveStalePages() {
    for (const std::string& name : stale_)
      if (const int error = host_.RemoveOutput(name); error != 0 && error != ENOENT)
        host_.Report(platform::ShowHostPath(name) +
                     ": a page of an earlier run, beyond this run's pages, cannot be removed: " + std::strerror(error));
  }

  /// Puts every file in place; false, with a line on standard error, when
  /// one cannot be.
  bool Finish() {
    for (auto& [name, file] : files_)
      if (!file->Finish()) {
        host_.Report("the web page's file " + platform::ShowHostPath(name) +
                        " cannot be put in place; the earlier one stays as it was");
        return false;
      }
    return true;
  }

 private:
  platform::Platform& host_;
  const HostOptions& options_;
  const platform::ProtectedFiles& protect_;
  const std::string& listName_;
  // The pages of the page's name that an earlier run made and this one has
  // not: beside the page, named as its pages are, and made by this program
  // (its generator mark near their start).
  void FindStalePages() {
    stale_.clear();
    if (options_.Check || options_.HtmlFile.empty() || options_.HtmlFile == "-") return;
    const auto [folder, pageName] = FolderAndName(options_.HtmlFile);
    const std::string mark = "<meta name=\"generator\" content=\"" + VersionText().substr(0, VersionText().find(' ') + 2);
    for (const std::string& entry : host_.FolderEntries(host_.Resolve(folder))) {
      if (listing::HtmlSink::PagesFileNumber(pageName, entry) == 0) continue;
      const std::string name = folder + entry;
      if (std::any_of(files_.begin(), files_.end(), [&](const auto& file) { return file.first == name; })) continue;
      const std::optional<std::string> start = host_.OutputStart(name, 512);
      if (start && start->find(mark) != std::string::npos) stale_.push_back(name);
    }
  }

  std::vector<std::pair<std::string, std::unique_ptr<platform::OutputFile>>> files_;
  std::vector<std::string> stale_;
  platform::ProtectedFiles byName_;
  listing::SinkThreads* threads_ = nullptr;
};

// What the page, the JSON data and the feed share, worked out once.
listing::CompanionSettings SharedSettings(platform::Platform& host, const support::DateSettings& dates) {
  listing::CompanionSettings shared;
  shared.Generator = VersionText();
  shared.Generated = TimestampNow();
  shared.FileUrl = host.GetEnv("QUORVANE_FILE_URL").value_or("");
  shared.PublicUrl = host.GetEnv("QUORVANE_PUBLIC_URL").value_or("");
  if (!shared.PublicUrl.empty() && shared.PublicUrl.back() != '/') shared.PublicUrl += '/';
  shared.Dates = dates;
  shared.Year = host.Today().Year;
  return shared;
}

// The sink of a companion that is a rendering of its own: the page, the
// data and the feed; none for the UTF-8 copy, which is the list's own bytes.
std::unique_ptr<listing::ListingSink> CompanionSink(Companion& companion, platform::Platform& host,
                                                    const HostOptions& options, const std::string& listName,
                                                    PageFiles& pageFiles, const listing::CompanionSettings& shared) {
  switch (companion.Kind) {
    case CompanionKind::Html: {
      listing::HtmlSink::Settings settings;
      settings.StyleSheet = options.HtmlCss;
      // A web server sends a .TXT without a charset, in which a browser
      // garbles the CP437 frames: the UTF-8 copy is the list as text.
      settings.ListLink = NameBeside(host, companion.Name, options.Utf8File);
      if (settings.ListLink.empty()) settings.ListLink = NameBeside(host, companion.Name, listName);
      settings.FeedLink = NameBeside(host, companion.Name, options.AtomFile);
      settings.PageName = FolderAndName(companion.Name).second;
      return std::make_unique<listing::HtmlSink>(*companion.File, shared, std::move(settings), &pageFiles);
    }
    case CompanionKind::Json:
      return std::make_unique<listing::JsonSink>(*companion.File, shared);
    case CompanionKind::Atom: {
      listing::AtomSink::Settings settings;
      settings.PageLink = NameBeside(host, companion.Name, options.HtmlFile);
      settings.FeedName = FolderAndName(companion.Name).second;
      settings.Id = FeedId(host, companion.Name);
      if (!options.AtomEntries.empty()) settings.MostEntries = std::stoul(options.AtomEntries);
      return std::make_unique<listing::AtomSink>(*companion.File, shared, std::move(settings));
    }
    case CompanionKind::Utf8:
      break;
  }
  return nullptr;
}

// The renderings of the pass, each a sink of the one fan-out: the console's
// progress line, the text list, then the page and the data. The UTF-8 copy
// is made of the text list's bytes, between the list's writer and its file.
// With the JSON data or the feed, the renderings take the entries through
// the stamp of their ISO dates, which both show.
struct Renderings {
  std::unique_ptr<listing::Utf8Copy> Utf8;
  std::unique_ptr<listing::ListWriter> List;
  std::unique_ptr<ConsoleProgress> Progress;
  std::unique_ptr<listing::TextListSink> Text;
  std::vector<std::unique_ptr<listing::ListingSink>> Companions;
  /// Stopped before the sinks it feeds go.
  std::unique_ptr<listing::SinkThreads> Threads;
  std::unique_ptr<listing::IsoDateStamp> IsoDates;
  listing::SinkFanOut Pass;

  Renderings(Outputs& outputs, platform::Platform& host, const support::DateSettings& dates, const HostOptions& options,
             const std::string& listName, PageFiles& pageFiles) {
    const listing::CompanionSettings shared = SharedSettings(host, dates);
    for (Companion& companion : outputs.Companions)
      if (companion.Kind == CompanionKind::Utf8)
        Utf8 = std::make_unique<listing::Utf8Copy>(*outputs.List, *companion.File);
    List = std::make_unique<listing::ListWriter>(ListFile(outputs));
    Progress = std::make_unique<ConsoleProgress>(host);
    Pass.Add(*Progress);
    Text = std::make_unique<listing::TextListSink>(*List, listing::TextListSink::Footer{VersionText(), std::string(kMakersNotice)});
    bool isoDates = false;
    for (Companion& companion : outputs.Companions) {
      if (auto sink = CompanionSink(companion, host, options, listName, pageFiles, shared))
        Companions.push_back(std::move(sink));
      isoDates = isoDates || companion.Kind == CompanionKind::Json || companion.Kind == CompanionKind::Atom;
    }
    if (isoDates) {
      IsoDates = std::make_unique<listing::IsoDateStamp>(shared.Dates, shared.Year);
      Pass.Add(*IsoDates);
    }
    const auto add = [this](listing::ListingSink& sink) {
      if (IsoDates) IsoDates->Add(sink);
      else Pass.Add(sink);
    };
    // With companions, each rendering is made on a thread of its own, when
    // there are cores for them.
    if (!Companions.empty() && platform::UsableCores() > 1) {
      Threads = std::make_unique<listing::SinkThreads>();
      Threads->Add(*Text);
      for (const auto& sink : Companions) Threads->Add(*sink);
      if (Threads->Start()) {
        add(*Threads);
        return;
      }
      Threads.reset();
    }
    add(*Text);
    for (const auto& sink : Companions) add(*sink);
  }
  /// Where the list's bytes go.
  platform::OutputFile& ListFile(Outputs& outputs) const {
    return Utf8 ? static_cast<platform::OutputFile&>(*Utf8) : *outputs.List;
  }
};

// The statistics table for every sink, and the warning for areas it has no
// room for.
void WriteStatisticsSection(const listing::AreaLoopResult& areas, listing::ListingSink& pass, platform::Platform& host) {
  pass.Statistics(listing::MakeStatisticsTable(std::span(areas.AreaStats).first(areas.FilledAreaStats)));
  if (areas.UnrecordedAreas > 0)
    host.Warning(std::to_string(areas.UnrecordedAreas) + " listed area" + (areas.UnrecordedAreas == 1 ? " is" : "s are") +
                 " left out of the statistics table, which has rows for the first " +
                 std::to_string(listing::kAreaStatEntries));
}

}  // namespace

int Run(const CommandLine& commandLine, platform::Platform& host, const HostOptions& hostOptions) {
  // Start-up: the date settings, made once and only read afterwards.
  const support::DateSettings dates = support::MakeDateSettings();
  // What is wrong with the drive map is told first, once, whichever names
  // the run then uses.
  platform::WarnOfDriveMap(host, host);
  WriteBanner(host);

  // STATUS.DAT, then UPLOADS.DAT and VERBOSE.DAT, before the usage text.
  DataFiles files;
  if (const int failed = OpenDataFiles(host, files); failed != 0) {
    // A first try with no argument at all: the help says the rest.
    if (commandLine.Params.empty()) host.Report("quorvane --help tells how to point it at a board and what to type");
    return failed;
  }
  if (commandLine.Params.empty()) {
    WriteUsage(host);
    return ExitStatus(ExitCode::Success);
  }

  // The options and the selection lists; the header check.
  const listing::ListOptions options = ParseOptions(commandLine.OptionParams);
  WarnOfCutOptionValues(host, commandLine.OptionParams);
  const auto lists = std::make_unique<const listing::SelectionLists>(listing::LoadSelectionLists(options, {host, host, host}));
  listing::CheckHeaderFile(options, host, host, host);

  // The list file and its companions. A forgotten list name would make the
  // first option the list; no BBS file may become it.
  const std::string& listName = commandLine.ListFileName;
  if (IsOptionNotListName(listName)) {
    ListFileMessage(host, "Unable to create", listName);
    // A name after the options, which no option takes, is the list name
    // typed after them.
    const auto later = std::find_if(commandLine.OptionParams.rbegin(), commandLine.OptionParams.rend(),
                                    [](const std::string& param) { return !param.empty() && param[0] != '/'; });
    const std::string shown = "the first argument names the list file, and \"" + platform::ShowHostPath(listName) +
                              "\" is DOS option text: ";
    if (later == commandLine.OptionParams.rend())
      host.Report(shown + "was the list name forgotten? usage: quorvane [host options] outfile [options]");
    else
      host.Report(shown + "the list name \"" + platform::ShowHostPath(*later) +
                  "\" came after an option; it comes first: quorvane [host options] " + platform::ShowHostPath(*later) +
                  " [options]");
    return ExitStatus(ExitCode::CannotCreateList);
  }
  platform::ProtectedFiles protect = BbsFilesOf(files.Uploads, files.DataPath, files.Prefix);
  // The files the options name are guarded whether or not they are there:
  // an output made under such a name would be read by the next run.
  protect.Read = FilesNamedToRead(host, options);
  Outputs outputs;
  if (const int failed = MakeOutputs(host, listName, hostOptions, protect, outputs); failed != 0) return failed;
  const bool check = hostOptions.Check;
  if (!check) ListFileMessage(host, "Creating", listName);

  // The pass: preamble, areas, statistics, footer, to every rendering. The
  // header file's lines are read first, for all of them.
  PageFiles pageFiles(host, hostOptions, protect, listName);
  Renderings renderings(outputs, host, dates, hostOptions, listName, pageFiles);
  pageFiles.MakeThrough(renderings.Threads.get());
  const std::vector<std::string> headerLines = listing::ReadHeaderLines(options, host);
  listing::SinkFanOut& pass = renderings.Pass;
  pass.Begin(listing::ListStart{options, headerLines});
  const listing::AreaLoopInput loopInput{files.DataPath.View(), files.Uploads, files.Verbose, options, *lists, dates,
                                         pass};
  // With only the text list to write, its areas are formatted on the other
  // cores, by a few workers whatever their number, so that memory stays
  // bounded.
  listing::AreaWorkers workers;
  if (renderings.Companions.empty()) {
    workers.Count = std::min(platform::UsableCores() - 1, 3);
    workers.List = renderings.List.get();
    workers.Text = [&options](listing::ListWriter& writer) {
      auto text = std::make_unique<listing::TextListSink>(writer, listing::TextListSink::Footer{});
      text->ForAreas(options.NewOnly);
      return std::unique_ptr<listing::ListingSink>(std::move(text));
    };
  }
  const listing::AreaLoopResult areas = listing::ListAreas(loopInput, host, host, &workers);
  WarnOfSkippedAreas(areas, host);
  WarnOfChangedAreas(areas, host);
  if (options.ShowStatistics) WriteStatisticsSection(areas, pass, host);
  listing::WarnOfUnusedEntries(*lists, areas.Use, listing::kNamedWarnings, host);
  pass.End();
  listing::ListWriter& list = *renderings.List;
  platform::OutputFile& listFile = renderings.ListFile(outputs);

  // Close UPLOADS.DAT, then the list, then VERBOSE.DAT. The list takes the
  // place of an earlier one only now, when it is whole, and the companions
  // after it.
  files.Uploads.Close();
  list.Flush();
  // Under --strict a warning fails the run before anything is put in
  // place: the earlier list and companions stay as they were.
  if (hostOptions.Strict && !check && host.WarningCount() > 0) {
    files.Verbose.Close();
    host.ConsoleClearEol();
    ListFileMessage(host, "Unable to create", listName);
    const int warnings = host.WarningCount();
    host.Report("--strict: " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                   ", so the list and its companions are not replaced");
    return ExitStatus(ExitCode::CheckWarnings);
  }
  // Every output is whole and checked before any is put in place, so that
  // one that cannot be leaves the earlier list and companions as they were.
  bool ready = listFile.Ready() && pageFiles.Ready();
  for (Companion& companion : outputs.Companions) ready = ready && companion.File->Ready();
  files.Verbose.Close();

  // The last progress line is overwritten by the closing message.
  host.ConsoleClearEol();
  if (!ready) {
    ListFileMessage(host, "Unable to create", listName);
    return ExitStatus(ExitCode::CannotCreateList);
  }
  // The page's own files go in place first, then the companions, and the
  // list last. Should a rename fail even so, the outputs already in place
  // are new and the rest keep their earlier versions.
  if (!pageFiles.Finish()) {
    ListFileMessage(host, "Unable to create", listName);
    return ExitStatus(ExitCode::CannotCreateList);
  }
  for (std::size_t i = 0; i < outputs.Companions.size(); ++i) {
    if (!outputs.Companions[i].File->Finish()) {
      ListFileMessage(host, "Unable to create", listName);
      std::string placed;
      for (std::size_t j = 0; j < i; ++j)
        placed += (j == 0 ? "" : ", ") + std::string("the ") + outputs.Companions[j].What;
      host.Report("the " + std::string(outputs.Companions[i].What) + " " +
                     platform::ShowHostPath(outputs.Companions[i].Name) + " cannot be put in place; " +
                     (placed.empty() ? std::string("nothing was replaced") : placed + " replaced, the list not"));
      return ExitStatus(ExitCode::CannotCreateList);
    }
  }
  if (!listFile.Finish()) {
    ListFileMessage(host, "Unable to create", listName);
    if (!outputs.Companions.empty())
      host.Report("the list cannot be put in place; its companions were replaced");
    return ExitStatus(ExitCode::CannotCreateList);
  }
  pageFiles.RemoveStalePages();
  // The last progress line ends with a CR; a check ends its console text
  // with a line end before the summary.
  if (check) {
    if (areas.Areas > 0) host.ConsoleWrite("\n");
    return ReportCheck(host, areas, list.BytesWritten(), listName, options);
  }
  ConsoleLine(host, "\xFE " + VersionText() + "; Done.");
  if (host.ConsoleIsTerminal()) ShowSummary(host, areas, list.BytesWritten(), listName);

  // Under /N, 1 tells a batch file that no new file was listed anywhere.
  return ExitStatus(options.NewOnly && areas.ListedOnlineFiles == 0 ? ExitCode::NoNewFiles : ExitCode::Success);
}

void ReportFatal(const support::IoFailure& failure, platform::Platform& host) {
  if (!failure.ConsoleFailed()) {
    try {
      host.ConsoleClearEol();
      host.ConsoleWrite("\xFE ");
      host.ConsoleWriteData(failure.what());
      ConsoleLine(host, "");
      const platform::ResolvedName name = host.Resolve(failure.FileName());
      host.HintAtUnmappedDrive(name);
      host.Report(platform::FileReport(host.ShowData(failure.FileName()), name,
                                          failure.Operation() + ": " + failure.Detail()));
      return;
    } catch (const support::IoFailure&) {
      // The console is gone too; standard error is left.
    }
  }
  host.Report(host.ShowData(failure.what()));
}

}  // namespace app
