#pragma once

#include <string>
#include <string_view>

namespace listing {

/// The link of a file on the board's web site, from a template such as
/// https://bbs.example/files/{area}/{name}: {area} becomes the base name of
/// the area's .DIR file and {name} the file name, each in UTF-8 with every
/// byte but the unreserved ones of a URL (letters, digits, "-", ".", "_",
/// "~") as %XX. The rest of the template is the host's text, in UTF-8
/// already, and is kept as it is. Each rendering keeps one of its own.
class FileUrl {
 public:
  explicit FileUrl(std::string pattern) : pattern_(std::move(pattern)) {}

  /// No template: no file gets a link.
  bool Empty() const { return pattern_.empty(); }
  /// The area whose files come next, by its .DIR base name (CP437).
  void Area(std::string_view areaFileName);
  /// The link of `fileName` (CP437) in the current area; valid until the
  /// next call.
  const std::string& Of(std::string_view fileName);

 private:
  std::string pattern_;
  std::string areaPiece_;
  std::string namePiece_;
  std::string url_;
};

/// A file of the host's, named as it is (in the locale's bytes), as a link
/// relative to its folder: every byte but the unreserved ones as %XX.
void AppendFileLink(std::string& out, std::string_view hostName);

/// `cp437` in UTF-8 with every byte but the unreserved ones of a URL
/// (letters, digits, "-", ".", "_", "~") written as %XX.
void AppendUrlPiece(std::string& out, std::string_view cp437);

}  // namespace listing
