#include <clocale>
#include <csignal>
#include <string>
#include <vector>

#include "app/App.h"
#include "app/HostArguments.h"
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

  platform::PosixPlatform host;
  // Typed text arrives in the locale's character set; the list's is CP437.
  const app::Cp437Arguments converted =
      app::ArgumentsAsCp437({argv + 1, argv + argc}, 0, host.Utf8Locale());
  for (const std::string& warning : converted.Warnings) host.Warning(warning);
  const std::vector<std::string>& args = converted.Args;
  try {
    if (args.size() == 1 && args[0] == "--version") {
      host.ConsoleWrite(app::VersionText() + "\n");
      return 0;
    }
    if (args.size() == 1 && args[0] == "--help") {
      app::WriteUsage(host);
      return 0;
    }
    return app::Run(app::SplitCommandLine(args), host);
  } catch (const support::IoFailure& failure) {
    app::ReportFatal(failure, host);
    return failure.Code();
  }
}
