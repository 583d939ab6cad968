#pragma once

#include <string_view>

#include "app/HostOptions.h"
#include "app/Options.h"
#include "platform/Platform.h"

namespace app {

inline constexpr std::string_view kVersion = "3.00";
/// The maker's notice, in the banner and in the list's footer.
inline constexpr std::string_view kMakersNotice = "QUORVANE is made by the QUORVANE developers; free for every sysop.";

/// The usage text, one console line per element.
extern const std::string_view kUsageLines[9];

/// Writes the usage text to the console.
void WriteUsage(platform::Platform& host);

/// Writes the help text: the usage text and the host options.
void WriteHelp(platform::Platform& host);

/// Runs one listing from start to exit code, with the companions that
/// `hostOptions` asks for. A fatal I/O failure is thrown as
/// support::IoFailure.
int Run(const CommandLine& commandLine, platform::Platform& host, const HostOptions& hostOptions = {});

/// Writes the one-line report of a fatal I/O failure: on the console, or on
/// standard error when the console itself failed.
void ReportFatal(const std::exception& failure, bool consoleFailed, platform::Platform& host);

}  // namespace app
