#pragma once

#include <string>
#include <vector>

#include "listing/ListOptions.h"
#include "platform/Platform.h"

namespace listing {

/// Warns on the console about a header file that /H: names and that does
/// not exist. Runs before the list file is created.
void CheckHeaderFile(const ListOptions& options, platform::Files& files, platform::Console& console,
                     platform::Diagnostics& diagnostics);

/// The lines of the header file that /H: names, as the list copies them
/// (CP437, without their line ends); none when it does not exist. Read
/// once the list is created, before the pass.
std::vector<std::string> ReadHeaderLines(const ListOptions& options, platform::Files& files);

}  // namespace listing
