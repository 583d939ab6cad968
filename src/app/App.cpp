#include "app/App.h"


#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>

#include "app/Outputs.h"
#include "bbsdata/Records.h"
#include "bbsdata/RecordFile.h"
#include "listing/AreaSection.h"
#include "listing/AtomSink.h"
#include "listing/HtmlSink.h"
#include "listing/JsonSink.h"
#include "listing/ListWriter.h"
#include "listing/Preamble.h"
#include "listing/Selection.h"
#include "listing/SinkFanOut.h"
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

// The link template and the public URL are text for the page, the data
// and the feed: a byte of another character set (a setting saved in
// Latin-1) or a character that no XML may hold would make the feed
// unreadable and the data no UTF-8, so such a setting is refused before
// the run. The line that refuses it, or none.
std::optional<std::string> LinkSettingsNotText(platform::Platform& host, const HostOptions& options) {
  const bool linked = !options.HtmlFile.empty() || !options.JsonFile.empty() || !options.AtomFile.empty();
  for (const char* name : {"QUORVANE_FILE_URL", "QUORVANE_PUBLIC_URL"}) {
    const std::string url = host.GetEnv(name).value_or("");
    const std::size_t at = linked ? support::FirstNonText(url) : std::string::npos;
    if (at == std::string::npos) continue;
    static constexpr char kHex[] = "0123456789ABCDEF";
    const auto byte = static_cast<unsigned char>(url[at]);
    return std::string(name) + " is not UTF-8 text: its byte " + std::to_string(at + 1) + " (0x" + kHex[byte >> 4] +
           kHex[byte & 15] +
           ") starts a control character, U+FFFE, U+FFFF, an encoded surrogate or no UTF-8 at all; "
           "write it in UTF-8 (a board.conf saved in Latin-1 has such bytes)";
  }
  return std::nullopt;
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
    host.Report(std::string("check: drive ") + drive.Letter + ": is " +
                   (drive.ImageFile.empty() ? platform::ShowHostPath(drive.Folder)
                                            : "the disk image " + platform::ShowHostPath(drive.Image)) +
                   " (" + platform::ShowHostPath(drive.Source) +
                   (drive.FolderExists || !drive.ImageFile.empty() ? ")" : "; the folder does not exist)"));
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
                 "\" is skipped: its .DIR file is neither " + platform::ShownPath(inDataPath) + " nor " +
                 platform::ShownPath(inAreaPath));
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

// The further files of a long page, made on the pass's thread from the
// same events as the page gets and by the same split, each before the page
// on its own thread needs it: the pass hands events on, and nothing comes
// back from the page's thread but its end.
class PageFilesAhead final : public listing::ListingSink {
 public:
  PageFilesAhead(RunOutputs& outputs, const listing::HtmlSink::Settings& settings)
      : outputs_(outputs), split_(settings), pageName_(settings.PageName) {}
  void Begin(const listing::ListStart&) override {}
  void AreaBegin(const listing::AreaHeading&) override {}
  void Entry(const listing::ListedEntry&) override {
    const listing::HtmlSink::Split::Step step = split_.Before();
    if (step.Data) outputs_.MakeAhead(listing::HtmlSink::DataFileName(pageName_));
    if (step.Page != 0) outputs_.MakeAhead(listing::HtmlSink::PagesFileName(pageName_, step.Page));
    split_.Counted();
  }
  void AreaEnd(const listing::AreaTotals&) override {}
  void Statistics(const listing::StatisticsTable&) override {}
  void End() override {
    if (const std::size_t last = split_.AtEnd(); last != 0)
      outputs_.MakeAhead(listing::HtmlSink::PagesFileName(pageName_, last));
  }

 private:
  RunOutputs& outputs_;
  listing::HtmlSink::Split split_;
  std::string pageName_;
};

// The sink of a companion that is a rendering of its own: the page, the
// data and the feed; none for the UTF-8 copy, which is the list's own bytes.
// A long page also gets the maker of its further files ahead of it, unless
// it goes to standard output and holds everything itself.
std::unique_ptr<listing::ListingSink> CompanionSink(Companion& companion, platform::Platform& host,
                                                    const HostOptions& options, const std::string& listName,
                                                    RunOutputs& outputs, const listing::CompanionSettings& shared,
                                                    std::unique_ptr<PageFilesAhead>& ahead) {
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
      if (companion.Name == "-") return std::make_unique<listing::HtmlSink>(*companion.File, shared, std::move(settings));
      ahead = std::make_unique<PageFilesAhead>(outputs, settings);
      return std::make_unique<listing::HtmlSink>(*companion.File, shared, std::move(settings), &outputs);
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
// progress line and the maker of a long page's further files on the pass's
// thread; the text list, then the page, the data and the feed, each on a
// thread of its own when there are cores for them. The UTF-8 copy is made
// of the text list's bytes, between the list's writer and its file (the
// outputs' ListBytes). With the JSON data or the feed, the entries carry
// their ISO dates, which both show.
struct Renderings {
  std::unique_ptr<listing::ListWriter> List;
  std::unique_ptr<ConsoleProgress> Progress;
  std::unique_ptr<listing::TextListSink> Text;
  std::vector<std::unique_ptr<listing::ListingSink>> Companions;
  std::unique_ptr<PageFilesAhead> PageAhead;
  int IsoYear = 0;
  /// Stops the sinks' threads before the sinks go.
  listing::SinkFanOut Pass;

  Renderings(RunOutputs& outputs, platform::Platform& host, const support::DateSettings& dates, const HostOptions& options,
             const std::string& listName) {
    const listing::CompanionSettings shared = SharedSettings(host, dates);
    // With more than one core the list's bytes are written by a thread of
    // their own while the text list makes the next ones.
    const bool cores = platform::UsableCores() > 1;
    using WriteOn = listing::ListWriter::WriteOn;
    List = std::make_unique<listing::ListWriter>(outputs.ListBytes(), 256 * 1024, cores ? WriteOn::OwnThread : WriteOn::Caller);
    Progress = std::make_unique<ConsoleProgress>(host);
    Text = std::make_unique<listing::TextListSink>(*List, listing::TextListSink::Footer{VersionText(), std::string(kMakersNotice)});
    for (Companion& companion : outputs.Companions()) {
      if (auto sink = CompanionSink(companion, host, options, listName, outputs, shared, PageAhead))
        Companions.push_back(std::move(sink));
      if (companion.Kind == CompanionKind::Json || companion.Kind == CompanionKind::Atom) IsoYear = shared.Year;
    }
    using Where = listing::SinkFanOut::Where;
    const Where where = cores ? Where::OwnThread : Where::PassThread;
    Pass.Add(*Progress);
    if (PageAhead) Pass.Add(*PageAhead);
    Pass.Add(*Text, where);
    for (const auto& sink : Companions) Pass.Add(*sink, where);
    Pass.Start();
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

// A drive kept in a disk image is only read: a run whose image cannot be
// read, or that would write a list or companion there, is refused before
// anything is opened. Exit code 2, or 0 when there is none of them.
// Kept out of line: inlined into Run, GCC 12 takes the vector of names for
// memory not from the heap (-Wfree-nonheap-object).
[[gnu::noinline]] int RefuseImageDrives(platform::Platform& host, const CommandLine& commandLine, const HostOptions& hostOptions) {
  for (const platform::DriveMapping& drive : host.MappedDrives())
    if (!drive.ImageProblem.empty()) {
      host.Report(std::string("drive ") + drive.Letter + ": " + platform::ShowHostPath(drive.ImageProblem) +
                  " (set by " + platform::ShowHostPath(drive.Source) + ")");
      return ExitStatus(ExitCode::CannotCreateList);
    }
  std::vector<std::string> outputs = OutputFilesOf(hostOptions);
  if (!commandLine.ListFileName.empty()) outputs.push_back(commandLine.ListFileName);
  for (const std::string& output : outputs) {
    if (output == "-") continue;
    const platform::ResolvedName name = host.Resolve(output);
    if (name.On != platform::ResolvedName::FileSystem::DiskImage) continue;
    host.Report(platform::ImageOutputRefusal(name));
    return ExitStatus(ExitCode::CannotCreateList);
  }
  return 0;
}

// Under --strict, the run's warnings fail it: nothing is put in place.
OutputReport StrictFailure(platform::Platform& host) {
  const int warnings = host.WarningCount();
  return OutputReport{true, {"--strict: " + std::to_string(warnings) + (warnings == 1 ? " warning" : " warnings") +
                             ", so the list and its companions are not replaced"}};
}

// What the pass gives the end of the run.
struct PassResult {
  listing::AreaLoopResult Areas;
  std::uint64_t ListBytes = 0;
};

// The pass: preamble, areas, statistics, footer, to every rendering; then
// UPLOADS.DAT is closed and the list's last bytes written, as the DOS
// program closed UPLOADS.DAT before the list.
PassResult MakeThePass(platform::Platform& host, DataFiles& files, const listing::ListOptions& options,
                       const listing::SelectionLists& lists, const support::DateSettings& dates,
                       const HostOptions& hostOptions, const std::string& listName, RunOutputs& outputs) {
  // The header file's lines are read first, for all of the renderings.
  Renderings renderings(outputs, host, dates, hostOptions, listName);
  const std::vector<std::string> headerLines = listing::ReadHeaderLines(options, host);
  listing::SinkFanOut& pass = renderings.Pass;
  pass.Begin(listing::ListStart{options, headerLines});
  const listing::AreaLoopInput loopInput{files.DataPath.View(), files.Uploads, files.Verbose, options, lists, dates,
                                         pass, renderings.IsoYear};
  // The areas' sections are made on the other cores, by a few workers
  // whatever their number, so that memory stays bounded.
  listing::AreaWorkers workers;
  workers.Count = std::min(platform::UsableCores() - 1, 3);
  workers.Sections = &pass;
  PassResult result{listing::ListAreas(loopInput, host, host, &workers)};
  WarnOfSkippedAreas(result.Areas, host);
  WarnOfChangedAreas(result.Areas, host);
  if (options.ShowStatistics) WriteStatisticsSection(result.Areas, pass, host);
  listing::WarnOfUnusedEntries(lists, result.Areas.Use, listing::kNamedWarnings, host);
  pass.End();
  files.Uploads.Close();
  renderings.List->Flush();
  result.ListBytes = renderings.List->BytesWritten();
  return result;
}

// The one end of a run whose list cannot be made or put in place: the
// console's line, then the lines on standard error that say why.
int UnableToCreate(platform::Platform& host, const std::string& listName, const std::vector<std::string>& why,
                   ExitCode code = ExitCode::CannotCreateList) {
  ListFileMessage(host, "Unable to create", listName);
  for (const std::string& line : why) host.Report(line);
  return ExitStatus(code);
}

// The end of a run whose outputs are in place: a check's summary, or the
// closing line (and on a terminal what the list holds), and the exit code.
int ReportTheEnd(platform::Platform& host, const PassResult& made, const std::string& listName,
                 const listing::ListOptions& options, const HostOptions& hostOptions) {
  // The last progress line ends with a CR; a check ends its console text
  // with a line end before the summary.
  if (hostOptions.Check) {
    if (made.Areas.Areas > 0) host.ConsoleWrite("\n");
    return ReportCheck(host, made.Areas, made.ListBytes, listName, options);
  }
  ConsoleLine(host, "\xFE " + VersionText() + "; Done.");
  if (host.ConsoleIsTerminal()) ShowSummary(host, made.Areas, made.ListBytes, listName);
  // Under /N, 1 tells a batch file that no new file was listed anywhere.
  return ExitStatus(options.NewOnly && made.Areas.ListedOnlineFiles == 0 ? ExitCode::NoNewFiles : ExitCode::Success);
}

}  // namespace

int Run(const CommandLine& commandLine, platform::Platform& host, const HostOptions& hostOptions) {
  // Start-up: the date settings, made once and only read afterwards.
  const support::DateSettings dates = support::MakeDateSettings();
  // What is wrong with the drive map is told first, once, whichever names
  // the run then uses.
  platform::WarnOfDriveMap(host, host);
  if (const int refused = RefuseImageDrives(host, commandLine, hostOptions); refused != 0) return refused;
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
  // first option the list; no BBS file may become it, nor a file the
  // options name to read, there or not: the next run would read it.
  const std::string& listName = commandLine.ListFileName;
  if (IsOptionNotListName(listName)) {
    // A name after the options, which no option takes, is the list name
    // typed after them.
    const auto later = std::find_if(commandLine.OptionParams.rbegin(), commandLine.OptionParams.rend(),
                                    [](const std::string& param) { return !param.empty() && param[0] != '/'; });
    const std::string shown = "the first argument names the list file, and \"" + platform::ShowHostPath(listName) +
                              "\" is DOS option text: ";
    return UnableToCreate(host, listName,
                          {later == commandLine.OptionParams.rend()
                               ? shown + "was the list name forgotten? usage: quorvane [host options] outfile [options]"
                               : shown + "the list name \"" + platform::ShowHostPath(*later) +
                                     "\" came after an option; it comes first: quorvane [host options] " +
                                     platform::ShowHostPath(*later) + " [options]"});
  }
  platform::ProtectedFiles protect = BbsFilesOf(files.Uploads, files.DataPath, files.Prefix);
  protect.Read = FilesNamedToRead(host, options);
  RunOutputs outputs(host, hostOptions, protect, listName);
  if (const std::optional<std::string> notText = LinkSettingsNotText(host, hostOptions))
    return UnableToCreate(host, listName, {*notText});
  if (const OutputReport made = outputs.Make(); made.Failed) return UnableToCreate(host, listName, made.Lines);
  if (!hostOptions.Check) ListFileMessage(host, "Creating", listName);

  const PassResult made = MakeThePass(host, files, options, *lists, dates, hostOptions, listName, outputs);

  // Every output is whole and checked before any is put in place, so that
  // one that cannot be leaves the earlier list and companions as they were;
  // under --strict a warning fails the run before that. VERBOSE.DAT is
  // closed after the list, and the last progress line is overwritten by
  // the closing message.
  const bool strictFails = hostOptions.Strict && !hostOptions.Check && host.WarningCount() > 0;
  const OutputReport ready = strictFails ? StrictFailure(host) : outputs.Ready();
  files.Verbose.Close();
  host.ConsoleClearEol();
  if (ready.Failed)
    return UnableToCreate(host, listName, ready.Lines, strictFails ? ExitCode::CheckWarnings : ExitCode::CannotCreateList);
  const OutputReport placed = outputs.Commit();
  if (placed.Failed) return UnableToCreate(host, listName, placed.Lines);
  for (const std::string& line : placed.Lines) host.Report(line);
  return ReportTheEnd(host, made, listName, options, hostOptions);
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
