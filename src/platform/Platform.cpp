#include "platform/Platform.h"

#include <cstring>
#include <new>

#include "support/IoFailure.h"

namespace platform {

std::string HostName::DriveProblem() const {
  if (Drive == 0) return "";
  const std::string drive = std::string("drive ") + Drive + ":";
  if (!DriveMapped) return drive + " is not mapped";
  if (!DriveFolderExists) return drive + " folder " + DriveFolder + " does not exist";
  return "";
}

void Platform::Warning(std::string_view text) noexcept {
  ++warnings_;
  if (quiet_) return;
  try {
    ErrorLine(std::string("quorvane: warning: ") + std::string(text));
  } catch (const std::bad_alloc&) {
    // A warning is not worth ending the run for.
  }
}

std::unique_ptr<InputFile> OpenInputOrFail(Platform& platform, std::string_view dosName) {
  OpenResult opened = platform.OpenInput(dosName);
  if (!opened.File)
    throw support::IoFailure(opened.Error, "opening", std::string(dosName), std::strerror(opened.Error));
  return std::move(opened.File);
}

}  // namespace platform
