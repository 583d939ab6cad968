#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "app/HostOptions.h"
#include "app/Options.h"
#include "bbsdata/RecordFile.h"
#include "platform/Platform.h"
#include "support/IoFailure.h"

namespace app {

/// The version, as the banner, the footer, the closing line and --version
/// show it.
inline constexpr std::string_view kVersion = "3.00";
/// "QUORVANE v" and the version.
std::string VersionText();
/// The maker's notice, in the banner and in the list's footer.
inline constexpr std::string_view kMakersNotice = "QUORVANE is made by the QUORVANE developers; free for every sysop.";

/// The usage text, one console line per element.
extern const std::string_view kUsageLines[9];

/// Writes the usage text to the console.
void WriteUsage(platform::Platform& host);

/// Writes the help text: how to start, the host options, the DOS options,
/// the environment and the exit codes.
void WriteHelp(platform::Platform& host);

/// The .DIR file of every area UPLOADS.DAT holds, listed or not, at both
/// places its record names it: DataPath, then the area's own path.
std::vector<std::string> AreaDirNames(bbsdata::RecordFile& uploads, std::string_view dataPath);

/// The files that the options and settings name for a run to read, besides
/// the board's own, whether or not they are there: the emulator
/// configuration and the header, include and exclude files.
std::vector<platform::NamedReadFile> FilesNamedToRead(platform::Platform& host, const listing::ListOptions& options);

/// Runs one listing from start to exit code (support::ExitCode), with the
/// companions and the mode that `hostOptions` ask for. Under --check
/// nothing is written and the run ends with a summary. A fatal I/O failure
/// is thrown as support::IoFailure.
int Run(const CommandLine& commandLine, platform::Platform& host, const HostOptions& hostOptions = {});

/// Writes the one-line report of a fatal I/O failure: on the console, or on
/// standard error when the console itself failed.
void ReportFatal(const support::IoFailure& failure, platform::Platform& host);

}  // namespace app
