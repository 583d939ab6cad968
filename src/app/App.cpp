#include "app/App.h"

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bbsdata/Records.h"
#include "listing/AreaSection.h"
#include "listing/HtmlSink.h"
#include "listing/JsonSink.h"
#include "listing/ListWriter.h"
#include "listing/Preamble.h"
#include "listing/RunState.h"
#include "listing/Selection.h"
#include "listing/Statistics.h"
#include "listing/Utf8Copy.h"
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

// A file written beside the list from the same pass.
struct Companion {
  const char* What;
  std::string Name;
  std::unique_ptr<platform::OutputFile> File;
};

std::vector<Companion> CompanionsAsked(const HostOptions& options) {
  std::vector<Companion> companions;
  if (options.Check) return companions;
  if (!options.HtmlFile.empty()) companions.push_back({"web page", options.HtmlFile, nullptr});
  if (!options.Utf8File.empty()) companions.push_back({"UTF-8 copy", options.Utf8File, nullptr});
  if (!options.JsonFile.empty()) companions.push_back({"JSON data", options.JsonFile, nullptr});
  return companions;
}

// A companion must not take the place of the list or of another one.
bool CompanionsApart(platform::Platform& host, const std::vector<Companion>& companions, const std::string& listName) {
  for (std::size_t i = 0; i < companions.size(); ++i) {
    if (host.SameFile(companions[i].Name, listName)) {
      host.ErrorLine(std::string("quorvane: the ") + companions[i].What + " \"" + companions[i].Name +
                     "\" is the list file.");
      return false;
    }
    for (std::size_t j = 0; j < i; ++j)
      if (host.SameFile(companions[i].Name, companions[j].Name)) {
        host.ErrorLine(std::string("quorvane: the ") + companions[i].What + " \"" + companions[i].Name +
                       "\" is the " + companions[j].What + ".");
        return false;
      }
  }
  return true;
}

}  // namespace

void WriteUsage(platform::Platform& host) {
  for (std::string_view line : kUsageLines) ConsoleLine(host, line);
}

void WriteHelp(platform::Platform& host) {
  WriteUsage(host);
  ConsoleLine(host, "");
  for (std::string_view line : kHostHelpLines) ConsoleLine(host, line);
}

int Run(const CommandLine& commandLine, platform::Platform& host, const HostOptions& hostOptions) {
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

  std::vector<Companion> companions = CompanionsAsked(hostOptions);
  if (!CompanionsApart(host, companions, commandLine.ListFileName)) return 2;

  int createError = 0;
  std::unique_ptr<platform::OutputFile> output = host.CreateOutput(commandLine.ListFileName, createError);
  if (!output) {
    ListFileMessage(host, "Unable to create", commandLine.ListFileName);
    return 2;
  }
  // Each companion is a temporary file like the list until the run is done.
  for (Companion& companion : companions) {
    int error = 0;
    companion.File = host.CreateOutput(companion.Name, error);
    if (!companion.File) {
      host.ErrorLine(std::string("quorvane: cannot create the ") + companion.What + " \"" + companion.Name +
                     "\": " + std::strerror(error));
      return 2;
    }
  }
  ListFileMessage(host, "Creating", commandLine.ListFileName);

  const std::string generator = std::string("QUORVANE v") + std::string(kVersion);
  std::unique_ptr<listing::Utf8Copy> utf8;
  std::unique_ptr<listing::HtmlSink> html;
  std::unique_ptr<listing::JsonSink> json;
  std::vector<listing::ListingSink*> sinks;
  if (!hostOptions.Check) {
    if (!hostOptions.HtmlFile.empty()) {
      listing::HtmlSink::Settings settings;
      settings.FileUrl = host.GetEnv("QUORVANE_FILE_URL").value_or("");
      settings.Generator = generator;
      html = std::make_unique<listing::HtmlSink>(*companions[0].File, std::move(settings));
      sinks.push_back(html.get());
    }
    const std::size_t utf8At = html ? 1 : 0;
    if (!hostOptions.Utf8File.empty()) utf8 = std::make_unique<listing::Utf8Copy>(*output, *companions[utf8At].File);
    if (!hostOptions.JsonFile.empty()) {
      json = std::make_unique<listing::JsonSink>(*companions.back().File, state->Dates, generator);
      sinks.push_back(json.get());
    }
  }
  platform::OutputFile& listFile = utf8 ? static_cast<platform::OutputFile&>(*utf8) : *output;

  listing::ListWriter list(listFile);
  listing::ListingHead head;
  listing::WritePreamble(state->Options, host, list, sinks.empty() ? nullptr : &head.HeaderLines);
  if (!sinks.empty()) {
    const listing::ListOptions& options = state->Options;
    head.Title = std::string(options.Title.View());
    head.NewDays = options.NewDays;
    head.NewOnly = options.NewOnly;
    head.ShowDownloads = options.ShowDownloads;
    head.ShowUploader = options.ShowUploader;
    head.ShowStatistics = options.ShowStatistics;
    for (listing::ListingSink* sink : sinks) sink->Begin(head);
  }
  listing::ListAreas(*state, host, list, sinks);
  if (state->Options.ShowStatistics) listing::WriteStatistics(*state, list, sinks);
  WriteFooter(list);
  for (listing::ListingSink* sink : sinks) sink->End();

  // Close UPLOADS.DAT, then the list, then VERBOSE.DAT. The list takes the
  // place of an earlier one only now, when it is whole, and the companions
  // after it.
  state->Uploads.Close();
  list.Flush();
  const bool listInPlace = listFile.Finish();
  state->Verbose.Close();

  // The last progress line is overwritten by the closing message.
  host.ConsoleClearEol();
  if (!listInPlace) {
    ListFileMessage(host, "Unable to create", commandLine.ListFileName);
    return 2;
  }
  for (Companion& companion : companions) {
    if (!companion.File->Finish()) {
      host.ErrorLine(std::string("quorvane: the ") + companion.What + " \"" + companion.Name +
                     "\" is one of the files the run read; it stays as it was.");
      return 2;
    }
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
