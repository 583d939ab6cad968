#pragma once

#include <string>

#include "support/Dates.h"

namespace listing {

/// What the page, the JSON data and the feed of one run share, worked out
/// once for the run, so that the three say the same of it.
struct CompanionSettings {
  /// The program and version, for each one's generator mark.
  std::string Generator;
  /// When the run made them, as an RFC 3339 timestamp; empty for none.
  std::string Generated;
  /// A link template such as https://bbs.example/files/{area}/{name}, UTF-8
  /// text; empty for no links. Only online files get one.
  std::string FileUrl;
  /// Where the outputs are published: the public URL of their folder, with
  /// its "/" (https://bbs.example/files/), for the links of the page and
  /// the feed to themselves and to each other; empty when not said.
  std::string PublicUrl;
  /// The date settings and this year, by which the upload dates are read
  /// as calendar dates.
  support::DateSettings Dates;
  int Year = 0;
};

}  // namespace listing
