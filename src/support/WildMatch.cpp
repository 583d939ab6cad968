#include "support/WildMatch.h"

#include "support/Text.h"

namespace support {

namespace {

// Cuts both fields at the pattern's first "*", then deletes the position of
// every "?" of the pattern from both, as the DOS matcher does.
template <std::size_t N>
void ApplyWildcards(PString<N>& pattern, PString<N>& name) {
  const std::string_view p = pattern.View();
  const std::size_t star = p.find('*');
  if (star != std::string_view::npos) {
    pattern.Truncate(star);
    name.Truncate(star);
  }
  for (;;) {
    const std::size_t q = pattern.View().find('?');
    if (q == std::string_view::npos) break;
    name.Delete(q + 1);
    pattern.Delete(q + 1);
  }
}

}  // namespace

WildFields MakeWildFields(std::string_view name) {
  Text whole(name);
  std::string_view v = whole.View();
  const std::size_t dir = v.find_last_of("\\:");
  if (dir != std::string_view::npos) v.remove_prefix(dir + 1);
  const std::size_t dot = v.find('.');
  const std::string_view namePiece = v.substr(0, dot);
  const std::string_view extPiece = dot == std::string_view::npos ? std::string_view() : v.substr(dot);
  WildFields f;
  f.Name = UpperStr(PadRight(namePiece.substr(0, 8), 8, ' ').View()).View();
  f.Ext = UpperStr(PadRight(extPiece.substr(0, 4), 3, ' ').View()).View();
  return f;
}

bool WildMatch(const WildFields& pattern, const WildFields& name) {
  if (pattern.Name == name.Name && pattern.Ext == name.Ext) return true;
  WildFields p = pattern;
  WildFields n = name;
  ApplyWildcards(p.Name, n.Name);
  ApplyWildcards(p.Ext, n.Ext);
  return p.Name == n.Name && p.Ext == n.Ext;
}

bool WildMatch(std::string_view pattern, std::string_view name) {
  return WildMatch(MakeWildFields(pattern), MakeWildFields(name));
}

}  // namespace support
