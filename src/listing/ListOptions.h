#pragma once

#include <cstdint>

#include "support/PString.h"

namespace listing {

/// The settings of one run, from the command line.
struct ListOptions {
  bool ShowDownloads = false;   ///< /#: a "Downloaded N times." line
  bool ListOffline = true;      ///< cleared by /O
  bool NewOnly = false;         ///< /N: only new files are listed
  bool ShowUploader = false;    ///< /U: an "Uploaded by NAME." line
  bool ShowStatistics = true;   ///< cleared by /S
  support::PString<255> HeaderFile;   ///< /H:, at most 12 characters
  support::PString<255> ExcludeFile;  ///< /X:, at most 12 characters
  support::PString<255> IncludeFile;  ///< /I:, at most 12 characters
  support::PString<255> Title;        ///< /T"...
  /// The largest age in days at which a file is new; -1 means none is.
  std::int16_t NewDays = -1;
};

}  // namespace listing
