#include "support/WildMatch.h"

#include <algorithm>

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

namespace support {

namespace {

constexpr std::uint64_t kExtIsFour = std::uint64_t{1} << 32;

std::uint64_t ByteAt(std::size_t i, char c) { return std::uint64_t{static_cast<std::uint8_t>(c)} << (8 * i); }

char Upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c; }

// The mask and value of a pattern. The name field is 8 characters in both
// keys; "?" leaves its position out and "*" every position from it on. The
// extension field is 3 or 4 characters: with a "*" only the positions before
// it count; without one a pattern of 4 whose last is "?" takes a name of 3
// or 4 (the "?" standing for none), and otherwise the lengths must agree.
void Compile(const WildFields& pattern, WildKey& mask, WildKey& value) {
  mask = {};
  value = {};
  const std::string_view name = pattern.Name.View();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '*') break;
    if (name[i] == '?') continue;
    mask.Name |= ByteAt(i, '\xFF');
    value.Name |= ByteAt(i, name[i]);
  }
  const std::string_view ext = pattern.Ext.View();
  const std::size_t star = ext.find('*');
  const std::size_t compared = star == std::string_view::npos ? ext.size() : star;
  for (std::size_t i = 0; i < compared; ++i) {
    if (ext[i] == '?') continue;
    mask.Ext |= ByteAt(i, '\xFF');
    value.Ext |= ByteAt(i, ext[i]);
  }
  if (star == std::string_view::npos && !(ext.size() == 4 && ext[3] == '?')) {
    mask.Ext |= kExtIsFour;
    if (ext.size() == 4) value.Ext |= kExtIsFour;
  }
}

WildKey Masked(const WildKey& key, const WildKey& mask) { return {key.Name & mask.Name, key.Ext & mask.Ext}; }

std::size_t Hash(const WildKey& key) {
  std::uint64_t h = key.Name * 0x9E3779B97F4A7C15ull ^ (key.Ext + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  return static_cast<std::size_t>(h ^ (h >> 29));
}

}  // namespace

WildKey MakeWildKey(const WildFields& fields) {
  WildKey key;
  const std::string_view name = fields.Name.View();
  for (std::size_t i = 0; i < name.size(); ++i) key.Name |= ByteAt(i, name[i]);
  const std::string_view ext = fields.Ext.View();
  for (std::size_t i = 0; i < ext.size(); ++i) key.Ext |= ByteAt(i, ext[i]);
  if (ext.size() == 4) key.Ext |= kExtIsFour;
  return key;
}

WildKey MakeWildKey(std::string_view name) {
  // As MakeWildFields: a text of at most 255 characters, without its
  // directory; the name piece up to the first dot, the rest the extension.
  name = name.substr(0, 255);
  const std::size_t dir = name.find_last_of("\\:");
  if (dir != std::string_view::npos) name.remove_prefix(dir + 1);
  const std::size_t dot = name.find('.');
  const std::string_view namePiece = name.substr(0, std::min<std::size_t>(dot, 8));
  WildKey key;
  for (std::size_t i = 0; i < 8; ++i) key.Name |= ByteAt(i, i < namePiece.size() ? Upper(namePiece[i]) : ' ');
  const std::string_view extPiece = dot == std::string_view::npos ? std::string_view() : name.substr(dot, 4);
  for (std::size_t i = 0; i < 3 || i < extPiece.size(); ++i)
    key.Ext |= ByteAt(i, i < extPiece.size() ? Upper(extPiece[i]) : ' ');
  if (extPiece.size() == 4) key.Ext |= kExtIsFour;
  return key;
}

void WildSet::Clear() {
  groups_.clear();
  texts_.clear();
}

void WildSet::Group::Insert(const WildKey& value, int index) {
  if ((Used + 1) * 2 > Indices.size()) {
    // Grow to keep the table at most half full.
    std::vector<WildKey> oldValues = std::move(Values);
    std::vector<int> oldIndices = std::move(Indices);
    const std::size_t size = oldIndices.empty() ? 8 : oldIndices.size() * 2;
    Values.assign(size, WildKey{});
    Indices.assign(size, -1);
    Used = 0;
    for (std::size_t i = 0; i < oldIndices.size(); ++i)
      if (oldIndices[i] >= 0) Insert(oldValues[i], oldIndices[i]);
  }
  const std::size_t last = Indices.size() - 1;
  for (std::size_t slot = Hash(value) & last;; slot = (slot + 1) & last) {
    if (Indices[slot] < 0) {
      Values[slot] = value;
      Indices[slot] = index;
      ++Used;
      return;
    }
    if (Values[slot] == value) {
      if (index < Indices[slot]) Indices[slot] = index;
      return;
    }
  }
}

int WildSet::Group::Find(const WildKey& value) const {
  const std::size_t last = Indices.size() - 1;
  for (std::size_t slot = Hash(value) & last;; slot = (slot + 1) & last) {
    if (Indices[slot] < 0) return -1;
    if (Values[slot] == value) return Indices[slot];
  }
}

void WildSet::Add(int index, const WildFields& pattern, std::string_view text) {
  WildKey mask, value;
  Compile(pattern, mask, value);
  Group* group = nullptr;
  for (Group& g : groups_)
    if (g.Mask == mask) group = &g;
  if (group == nullptr) {
    group = &groups_.emplace_back();
    group->Mask = mask;
    group->Lowest = index;
  }
  if (index < group->Lowest) group->Lowest = index;
  group->Insert(value, index);
  if (!text.empty()) {
    const auto [place, added] = texts_.emplace(std::string(text), index);
    if (!added && index < place->second) place->second = index;
  }
}

bool WildSet::AnyMatch(const WildKey& name) const {
  for (const Group& g : groups_)
    if (g.Find(Masked(name, g.Mask)) >= 0) return true;
  return false;
}

int WildSet::FirstMatch(const WildKey& name, std::string_view text) const {
  int first = -1;
  for (const Group& g : groups_) {
    if (first >= 0 && g.Lowest >= first) continue;
    const int found = g.Find(Masked(name, g.Mask));
    if (found >= 0 && (first < 0 || found < first)) first = found;
  }
  if (!text.empty() && !texts_.empty()) {
    const auto place = texts_.find(std::string(text));
    if (place != texts_.end() && (first < 0 || place->second < first)) first = place->second;
  }
  return first;
}

}  // namespace support
