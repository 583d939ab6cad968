#include "app/App.h"

#include <algorithm>
#include <memory>
#include <string>

#include "bbsdata/Records.h"
#include "listing/AreaSection.h"
#include "listing/ListWriter.h"
#include "listing/Preamble.h"
#include "listing/RunState.h"
#include "listing/Selection.h"
#include "listing/Statistics.h"
#include "support/IoFailure.h"
#include "support/Text.h"

namespace app {

using platform::Colour;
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
  host.ConsoleWrite("QUORVANE v");
  host.ConsoleWrite(kVersion);
  host.ConsoleColour(Colour::LightMagenta);
  host.ConsoleWrite(" \xF9 Compiled March 21st, 1993 \xF9 ");
  host.ConsoleColour(Colour::LightCyan);
  ConsoleLine(host, "Master File Generator");
  host.ConsoleColour(Colour::Cyan);
  ConsoleLine(host, kMakersNotice);
  host.ConsoleWrite("\n");
}

void WriteFooter(listing::ListWriter& list) {
  list.Put(" \xFE Compiled with QUORVANE v");
  list.Line(kVersion);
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
platform::ProtectedFiles BbsFilesOf(listing::RunState& state, const Text& statusFolder) {
  platform::ProtectedFiles protect;
  const std::int64_t areas = std::min<std::int64_t>(state.Uploads.RecordCount(), 32768);
  for (std::int64_t index = 0; index < areas; ++index) {
    state.Uploads.Seek(index);
    const bbsdata::AreaRecord area = bbsdata::DecodeAreaRecord(state.Uploads.ReadRecord<bbsdata::AreaRecord::kSize>());
    for (std::string_view folder : {state.DataPath.View(), area.AreaPath.View()})
      protect.Files.push_back(std::string(folder) + std::string(area.AreaFileName.View()) + ".DIR");
  }
  protect.DatabaseFolders = {std::string(state.DataPath.View()), std::string(statusFolder.View())};
  return protect;
}

}  // namespace

void WriteUsage(platform::Platform& host) {
  for (std::string_view line : kUsageLines) ConsoleLine(host, line);
}

int Run(const CommandLine& commandLine, platform::Platform& host) {
  // Start-up: RunState holds the date settings and all fixed storage.
  auto state = std::make_unique<listing::RunState>();

  WriteBanner(host);

  // The BBS folder, from BBS, holds STATUS.DAT.
  Text prefix;
  if (const auto bbs = host.GetEnv("BBS"); bbs && !bbs->empty()) prefix = support::AddBackslash(*bbs);
  Text statusName = prefix;
  statusName += "STATUS.DAT";
  {
    platform::OpenResult opened = host.OpenInput(statusName);
    if (!opened.File) {
      ConsoleLine(host, "\xFE Unable to open STATUS.DAT data file.  Please move NORBEQ.EXE into the main");
      ConsoleLine(host, "  BBS directory, or create a SET BBS= environment variable.");
      return 5;
    }
    bbsdata::RecordFile status(bbsdata::StatusRecord::kSize, bbsdata::StatusRecord::kSize);
    status.Open(std::move(opened.File), std::string(statusName.View()));
    state->DataPath = bbsdata::DecodeStatusRecord(status.ReadRecord<bbsdata::StatusRecord::kSize>()).DataPath;
    status.Close();
  }

  // UPLOADS.DAT and VERBOSE.DAT stay open to the end of the run.
  for (const auto& [records, baseName] : {std::pair{&state->Uploads, "UPLOADS.DAT"},
                                          std::pair{&state->Verbose, "VERBOSE.DAT"}}) {
    Text name = state->DataPath;
    name += baseName;
    if (!OpenDataFile(host, *records, name)) {
      Text line("\xFE Unable to open ");
      line += state->DataPath;
      line += baseName;
      line += " data file.";
      ConsoleLine(host, line);
      return 5;
    }
  }

  if (commandLine.Params.empty()) {
    WriteUsage(host);
    return 0;
  }

  state->Options = ParseOptions(commandLine.OptionParams);
  listing::LoadSelectionLists(*state, host);
  for (listing::AreaStat& stat : state->AreaStats) stat.Name.Clear();
  listing::CheckHeaderFile(state->Options, host);

  platform::CreateResult created = host.CreateOutput(commandLine.ListFileName, BbsFilesOf(*state, prefix));
  if (!created.File) {
    ListFileMessage(host, "Unable to create", commandLine.ListFileName);
    if (!created.Refusal.empty()) host.ErrorLine(created.Refusal);
    return 2;
  }
  std::unique_ptr<platform::OutputFile> output = std::move(created.File);
  ListFileMessage(host, "Creating", commandLine.ListFileName);

  listing::ListWriter list(*output);
  listing::WritePreamble(state->Options, host, list);
  listing::ListAreas(*state, host, list);
  if (state->Options.ShowStatistics) listing::WriteStatistics(*state, list);
  WriteFooter(list);

  // Close UPLOADS.DAT, then the list, then VERBOSE.DAT. The list takes the
  // place of an earlier one only now, when it is whole.
  state->Uploads.Close();
  list.Flush();
  const bool listInPlace = output->Finish();
  state->Verbose.Close();

  // The last progress line is overwritten by the closing message.
  host.ConsoleClearEol();
  if (!listInPlace) {
    ListFileMessage(host, "Unable to create", commandLine.ListFileName);
    return 2;
  }
  ConsoleLine(host, "\xFE QUORVANE v3.00; Done.");

  // Under /N, 1 tells a batch file that no new file was listed anywhere.
  return state->Options.NewOnly && state->ListedOnlineFiles == 0 ? 1 : 0;
}

void ReportFatal(const std::exception& failure, bool consoleFailed, platform::Platform& host) {
  if (!consoleFailed) {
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
