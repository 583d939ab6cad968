#include <clocale>
#include <exception>
#include <memory>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/HostArguments.h"
#include "app/HostOptions.h"
#include "app/Watch.h"
#include "support/ExitCode.h"
#include "platform/posix/PosixPlatform.h"
#include "support/IoFailure.h"

namespace {

// An output on standard output keeps the console off it from the first
// byte, the banner included.
void KeepConsoleOffTheOutputs(platform::PosixPlatform& host, const app::CommandLine& commandLine,
                              const app::HostOptions& hostOptions) {
  if (hostOptions.Check) return;
  if (!commandLine.ListFileName.empty()) host.KeepConsoleOffTheList(commandLine.ListFileName);
  for (const std::string& output : app::OutputFilesOf(hostOptions)) host.KeepConsoleOffTheList(output);
}

// --watch: each run in a process of its own, on a host of its own, as a
// first run would be, whose failure of any kind (a fatal one, a fault,
// memory gone) is reported like any other and leaves the watch as it was.
// A warning fails the run as under --strict, so that a mistake (a typed
// include file that is not there, an area's .DIR file moved away) keeps
// the earlier list rather than emptying it. The warnings of the typed
// arguments are each run's own too, so that every run counts them and
// each run's report in the journal is whole.
int WatchTheBoard(const app::CommandLine& commandLine, const app::HostOptions& typedOptions,
                  const std::vector<std::string>& argumentWarnings, platform::PosixPlatform& host) {
  const std::optional<int> settle = app::SettleSeconds(typedOptions.WatchSeconds);
  if (!settle || typedOptions.Check) {
    host.Report(settle ? std::string("--watch lists again and again; --check writes nothing: not both")
                       : "--watch=" + platform::ShowHostPath(typedOptions.WatchSeconds) +
                                ": the settle time is a whole number of seconds, at most 86400");
    host.Report(app::HostUsageLine());
    return support::ExitStatus(support::ExitCode::CannotCreateList);
  }
  // Looked at on a host of its own, whose drive warnings are the runs' to give.
  platform::PosixPlatform names;
  names.SetQuiet(true);
  if (const std::string refusal = app::OutputReadByARun(names, commandLine, typedOptions); !refusal.empty()) {
    host.Report(refusal);
    return support::ExitStatus(support::ExitCode::CannotCreateList);
  }
  app::HostOptions hostOptions = typedOptions;
  hostOptions.Strict = true;
  const auto run = [&] {
    platform::PosixPlatform runHost;
    runHost.SetQuiet(hostOptions.Quiet);
    for (const std::string& warning : argumentWarnings) runHost.Warning(warning);
    try {
      KeepConsoleOffTheOutputs(runHost, commandLine, hostOptions);
      return app::Run(commandLine, runHost, hostOptions);
    } catch (const support::IoFailure& failure) {
      app::ReportFatal(failure, runHost);
      return failure.Code();
    } catch (const std::exception& failure) {
      platform::ReportWithoutMemory("internal failure: ", failure.what());
      return support::kInternalFailure;
    }
  };
  platform::FolderWatch watch;
  return app::Watch(
      commandLine, *settle, watch, host, [&] { return platform::RunInChildProcess(run); },
      [] { return std::make_unique<platform::PosixPlatform>(); });
}

}  // namespace

int main(int argc, char** argv) {
  std::set_new_handler(platform::EndForWantOfMemory);
  std::setlocale(LC_CTYPE, "");
  const platform::AbruptEndGuard abruptEnd;

  // Everything that ends the run early goes through the handlers below, so
  // that the list's temporary file is removed as the stack unwinds.
  try {
    platform::PosixPlatform host;
    try {
      // The host's options come first; they never reach the DOS options.
      const app::HostOptions hostOptions = app::ParseHostOptions({argv + 1, argv + argc});
      if (!hostOptions.Error.empty()) {
        host.Report(hostOptions.Error);
        host.Report(app::HostUsageLine());
        return support::ExitStatus(support::ExitCode::CannotCreateList);
      }
      host.SetQuiet(hostOptions.Quiet);
      if (hostOptions.Version) {
        host.ConsoleWrite(app::VersionText() + "\n");
        return 0;
      }
      if (hostOptions.Help) {
        app::WriteHelp(host);
        return 0;
      }
      // Typed text arrives in the locale's character set; the list's is
      // CP437. The list name is a host path and keeps its bytes.
      const app::Cp437Arguments converted = app::ArgumentsAsCp437(hostOptions.Rest, 0, host.Utf8Locale());
      const app::CommandLine commandLine = app::SplitCommandLine(converted.Args);
      if (hostOptions.Watch) return WatchTheBoard(commandLine, hostOptions, converted.Warnings, host);
      for (const std::string& warning : converted.Warnings) host.Warning(warning);
      KeepConsoleOffTheOutputs(host, commandLine, hostOptions);
      return app::Run(commandLine, host, hostOptions);
    } catch (const support::IoFailure& failure) {
      app::ReportFatal(failure, host);
      return failure.Code();
    }
  } catch (const std::bad_alloc&) {
    platform::ReportWithoutMemory("out of memory");
    return support::kInternalFailure;
  } catch (const std::exception& failure) {
    platform::ReportWithoutMemory("internal failure: ", failure.what());
    return support::kInternalFailure;
  }
}
