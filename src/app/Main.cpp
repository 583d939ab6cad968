#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "app/App.h"
#include "platform/PosixPlatform.h"
#include "support/IoFailure.h"

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");
  // A closed pipe on standard output shows as a failed console write, which
  // ends the run like any other, rather than as a silent death.
  std::signal(SIGPIPE, SIG_IGN);
  // So does a list that outgrows the file-size limit (ulimit -f): the write
  // fails with EFBIG instead of the default death, which would leave the
  // temporary list behind.
  std::signal(SIGXFSZ, SIG_IGN);
  platform::PosixPlatform::InstallSignalCleanup();

  const std::vector<std::string> args(argv + 1, argv + argc);
  platform::PosixPlatform host;
  try {
    const app::HostOptions hostOptions = app::ParseHostOptions(args);
    if (!hostOptions.Error.empty()) {
      host.ErrorLine("quorvane: " + hostOptions.Error);
      host.ErrorLine("quorvane: " + std::string(app::kHostUsageLine));
      return 2;
    }
    if (hostOptions.Version) {
      host.ConsoleWrite("QUORVANE v3.00\n");
      return 0;
    }
    if (hostOptions.Help) {
      app::WriteHelp(host);
      return 0;
    }
    return app::Run(app::SplitCommandLine(hostOptions.Rest), host, hostOptions);
  } catch (const support::IoFailure& failure) {
    app::ReportFatal(failure, failure.FileName() == "the console", host);
    return failure.Code();
  }
}
