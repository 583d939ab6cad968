#include "platform/Platform.h"

#include <cstring>

#include "support/IoFailure.h"

namespace platform {

std::unique_ptr<InputFile> OpenInputOrFail(Platform& platform, std::string_view dosName) {
  OpenResult opened = platform.OpenInput(dosName);
  if (!opened.File)
    throw support::IoFailure(opened.Error, "opening", std::string(dosName), std::strerror(opened.Error));
  return std::move(opened.File);
}

}  // namespace platform
