#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/HostOptions.h"
#include "app/Options.h"
#include "platform/posix/FolderWatch.h"
#include "platform/Platform.h"

namespace app {

/// A board that never stays quiet for the settle time is listed anyway
/// this many settle times after the first change.
inline constexpr int kLongestWaitInSettleTimes = 12;

/// The settle time of --watch=SECONDS from its text: empty for the default
/// of 5 s, else a whole number of seconds up to a day; nullopt when it is
/// not one.
std::optional<int> SettleSeconds(std::string_view text);

/// The files a run of `commandLine` reads, as `host` resolves them:
/// STATUS.DAT, UPLOADS.DAT, VERBOSE.DAT, every area's .DIR file at both
/// places its record names, the header, include and exclude files, and the
/// emulator's configuration. As many as can be found when a data file
/// cannot be read.
std::vector<platform::ResolvedName> FilesARunReads(platform::Platform& host, const CommandLine& commandLine);

/// The line that refuses to watch when an output (the list or a companion)
/// would be a file that the options name for a run to read, there or not:
/// each run's own output would start the next, and the run refuses it
/// anyway. Empty when no output is.
std::string OutputReadByARun(platform::Platform& host, const CommandLine& commandLine, const HostOptions& hostOptions);

/// --watch: makes the run that `runOnce` makes (in a process of its own:
/// how it ended), then again each time the board's files change, as
/// `watch` tells, and then stay quiet for `settleSeconds`, or at the latest
/// kLongestWaitInSettleTimes settle times after the first change. The
/// files are those of FilesARunReads on a fresh host from `makeHost`,
/// found again after each run, so that new areas and folders are watched
/// too. Each run is followed by a line on standard error of `host`: what
/// changed, and how the run ended; a failed run is reported
/// so, however it failed, and the watching goes on. A signal ends it, as
/// it ends a run. Returns only when watching cannot start or go on: 2,
/// with a line that says why.
int Watch(const CommandLine& commandLine, int settleSeconds, platform::FolderWatch& watch, platform::Platform& host,
          const std::function<platform::RunEnd()>& runOnce,
          const std::function<std::unique_ptr<platform::Platform>()>& makeHost);

}  // namespace app
