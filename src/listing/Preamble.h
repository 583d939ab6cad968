#pragma once

#include <string>
#include <vector>

#include "listing/ListOptions.h"
#include "listing/ListWriter.h"
#include "platform/Platform.h"

namespace listing {

/// Warns on the console about a header file that /H: names and that does
/// not exist. Runs before the list file is created.
void CheckHeaderFile(const ListOptions& options, platform::Platform& host);

/// Writes the top of the list: the header file's lines as they stand, the
/// centred title and the note on the age of new files, each when wanted.
/// The header's lines are also kept in `headerLines` when that is given.
void WritePreamble(const ListOptions& options, platform::Platform& host, ListWriter& list,
                   std::vector<std::string>* headerLines = nullptr);

}  // namespace listing
