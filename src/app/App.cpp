#include "app/App.h"

#include <algorithm>
#include <memory>
#include <string>

#include "bbsdata/Records.h"
#include "bbsdata/RecordFile.h"
#include "listing/AreaSection.h"
#include "listing/ListWriter.h"
#include "listing/Preamble.h"
#include "listing/Selection.h"
#include "listing/Statistics.h"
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

void WriteFooter(listing::ListWriter& list) {
  list.Put(" \xFE Compiled with ");
  list.Line(VersionText());
  list.Put(" \xFE ");
  list.Line(kMakersNotice);
  list.Line("");
}

// Opens one of the data files that stay open for the run; false when it
// cannot be opened.
bool OpenDataFile(platform::Platform& host, bbsdata::RecordFile& records, const Text& name) {
  platform::OpenResult opened = host.OpenInput(name);
  if (!opened.File) return false;
  records.Open(std::move(opened.File), std::string(name.View()));
  return true;
}

void ListFileMessage(platform::Platform& host, std::string_view what, const std::string& listName) {
  std::string upper(listName);
  for (char& c : upper)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  std::string line = "\xFE ";
  line += what;
  line += " file listing \"" + upper + "\".";
  ConsoleLine(host, line);
}

// The names the list must never take: every .DIR file an area record names,
// at both places and whether or not the area is listed, and the folders of
// the board's databases.
platform::ProtectedFiles BbsFilesOf(bbsdata::RecordFile& uploads, std::string_view dataPath, const Text& statusFolder) {
  platform::ProtectedFiles protect;
  const std::int64_t areas = std::min<std::int64_t>(uploads.RecordCount(), 32768);
  for (std::int64_t index = 0; index < areas; ++index) {
    uploads.Seek(index);
    const bbsdata::AreaRecord area = bbsdata::DecodeAreaRecord(uploads.ReadRecord<bbsdata::AreaRecord::kSize>());
    for (std::string_view folder : {dataPath, area.AreaPath.View()})
      protect.Files.push_back(std::string(folder) + std::string(area.AreaFileName.View()) + ".DIR");
  }
  protect.DatabaseFolders = {std::string(dataPath), std::string(statusFolder.View())};
  return protect;
}

}  // namespace

void WriteUsage(platform::Platform& host) {
  for (std::string_view line : kUsageLines) ConsoleLine(host, line);
}

std::string VersionText() { return "QUORVANE v" + std::string(kVersion); }

int Run(const CommandLine& commandLine, platform::Platform& host) {
  // Start-up: the date settings, made once and only read afterwards.
  const support::DateSettings dates = support::MakeDateSettings();

  WriteBanner(host);

  // The BBS folder, from BBS, holds STATUS.DAT.
  Text prefix;
  if (const auto bbs = host.GetEnv("BBS"); bbs && !bbs->empty()) prefix = support::AddBackslash(*bbs);
  Text statusName = prefix;
  statusName += "STATUS.DAT";
  support::PString<255> dataPath;
  {
    platform::OpenResult opened = host.OpenInput(statusName);
    if (!opened.File) {
      ConsoleLine(host, "\xFE Unable to open STATUS.DAT data file.  Please move NORBEQ.EXE into the main");
      ConsoleLine(host, "  BBS directory, or create a SET BBS= environment variable.");
      return ExitStatus(ExitCode::DataFileMissing);
    }
    bbsdata::RecordFile status(bbsdata::StatusRecord::kSize, bbsdata::StatusRecord::kSize);
    status.Open(std::move(opened.File), std::string(statusName.View()));
    dataPath = bbsdata::DecodeStatusRecord(status.ReadRecord<bbsdata::StatusRecord::kSize>()).DataPath;
    status.Close();
  }

  // UPLOADS.DAT and VERBOSE.DAT stay open to the end of the run. VERBOSE.DAT
  // is read where the files point, mostly forwards.
  bbsdata::RecordFile uploads(bbsdata::AreaRecord::kSize, 16 * 1024);
  bbsdata::RecordFile verbose(bbsdata::verbose_layout::kSize, 128 * 1024);
  for (const auto& [records, baseName] : {std::pair{&uploads, "UPLOADS.DAT"}, std::pair{&verbose, "VERBOSE.DAT"}}) {
    Text name = dataPath;
    name += baseName;
    if (!OpenDataFile(host, *records, name)) {
      Text line("\xFE Unable to open ");
      line += dataPath;
      line += baseName;
      line += " data file.";
      ConsoleLine(host, line);
      return ExitStatus(ExitCode::DataFileMissing);
    }
  }

  if (commandLine.Params.empty()) {
    WriteUsage(host);
    return ExitStatus(ExitCode::Success);
  }

  const listing::ListOptions options = ParseOptions(commandLine.OptionParams);
  const auto lists = std::make_unique<const listing::SelectionLists>(listing::LoadSelectionLists(options, host));
  listing::CheckHeaderFile(options, host);

  // A forgotten list name would make the first option the list file.
  if (IsOptionNotListName(commandLine.ListFileName)) {
    ListFileMessage(host, "Unable to create", commandLine.ListFileName);
    host.ErrorLine("quorvane: the first argument names the list file, and \"" + commandLine.ListFileName +
                   "\" is an option; usage: quorvane [host options] outfile [options]");
    return ExitStatus(ExitCode::CannotCreateList);
  }
  platform::CreateResult created = host.CreateOutput(commandLine.ListFileName, BbsFilesOf(uploads, dataPath, prefix));
  if (!created.File) {
    ListFileMessage(host, "Unable to create", commandLine.ListFileName);
    if (!created.Refusal.empty()) host.ErrorLine(created.Refusal);
    return ExitStatus(ExitCode::CannotCreateList);
  }
  std::unique_ptr<platform::OutputFile> output = std::move(created.File);
  ListFileMessage(host, "Creating", commandLine.ListFileName);

  listing::ListWriter list(*output);
  listing::WritePreamble(options, host, list);
  const listing::AreaLoopInput loopInput{dataPath.View(), uploads, verbose, options, *lists, dates, {}};
  const listing::AreaLoopResult areas = listing::ListAreas(loopInput, host, list);
  if (options.ShowStatistics)
    listing::WriteStatistics(std::span(areas.AreaStats).first(areas.FilledAreaStats), list);
  WriteFooter(list);

  // Close UPLOADS.DAT, then the list, then VERBOSE.DAT. The list takes the
  // place of an earlier one only now, when it is whole.
  uploads.Close();
  list.Flush();
  const bool listInPlace = output->Finish();
  verbose.Close();

  // The last progress line is overwritten by the closing message.
  host.ConsoleClearEol();
  if (!listInPlace) {
    ListFileMessage(host, "Unable to create", commandLine.ListFileName);
    return ExitStatus(ExitCode::CannotCreateList);
  }
  ConsoleLine(host, "\xFE " + VersionText() + "; Done.");

  // Under /N, 1 tells a batch file that no new file was listed anywhere.
  return ExitStatus(options.NewOnly && areas.ListedOnlineFiles == 0 ? ExitCode::NoNewFiles : ExitCode::Success);
}

void ReportFatal(const support::IoFailure& failure, platform::Platform& host) {
  if (!failure.ConsoleFailed()) {
    try {
      host.ConsoleClearEol();
      ConsoleLine(host, std::string("\xFE ") + failure.what());
      return;
    } catch (const support::IoFailure&) {
      // The console is gone too; standard error is left.
    }
  }
  host.ErrorLine(std::string("quorvane: ") + failure.what());
}

}  // namespace app
