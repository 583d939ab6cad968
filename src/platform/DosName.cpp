/*
 * Compares names without regard to ASCII case and shortens a name part to the 8.3 form, looking
 * only at the text and never at the disk.
 */
#include "platform/DosName.h"

#include <algorithm>

namespace platform {

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 32);
    if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string DosStoredPart(std::string_view part) {
  if (part == "." || part == "..") return std::string(part);
  const std::size_t dot = part.find('.');
  // Without a dot, find gives npos and the minimum is 8.
  std::string_view name = part.substr(0, std::min<std::size_t>(dot, 8));
  std::string_view extension = dot == std::string_view::npos ? std::string_view() : part.substr(dot + 1);
  // A second dot ends the extension: "ARCHIVE.TAR.GZ" becomes "ARCHIVE.TAR".
  extension = extension.substr(0, std::min<std::size_t>(extension.find('.'), 3));
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  while (!extension.empty() && extension.back() == ' ') extension.remove_suffix(1);
  // Tested after trimming, so " .DIR" is returned whole, just like ".DIR".
  if (name.empty()) return std::string(part);
  std::string stored(name);
  if (!extension.empty()) stored.append(".").append(extension);
  return stored;
}

}  // namespace platform
