#include "support/WildMatch.h"

#include <algorithm>
#include <array>
#include <cstring>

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

// A key as bytes in memory order: the name field's 8, the extension
// field's 3 or 4, then 1 when the extension field has 4.
struct KeyBytes {
  unsigned char Bytes[16] = {};
  static constexpr std::size_t kExt = 8;
  static constexpr std::size_t kExtIsFour = 12;
  WildKey Key() const {
    WildKey key;
    std::memcpy(&key.Name, Bytes, 8);
    std::memcpy(&key.Ext, Bytes + kExt, 8);
    return key;
  }
};

// The upper case of every byte: only ASCII letters change.
constexpr std::array<unsigned char, 256> kUpper = [] {
  std::array<unsigned char, 256> table{};
  for (std::size_t c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'a' && c <= 'z' ? c - 32 : c);
  return table;
}();

// The mask and value of a pattern. The name field is 8 characters in both
// keys; "?" leaves its position out and "*" every position from it on. The
// extension field is 3 or 4 characters: with a "*" only the positions before
// it count; without one a pattern of 4 whose last is "?" takes a name of 3
// or 4 (the "?" standing for none), and otherwise the lengths must agree.
void Compile(const WildFields& pattern, WildKey& mask, WildKey& value) {
  KeyBytes m, v;
  const std::string_view name = pattern.Name.View();
  for (std::size_t i = 0; i < name.size(); ++i) {
    if (name[i] == '*') break;
    if (name[i] == '?') continue;
    m.Bytes[i] = 0xFF;
    v.Bytes[i] = static_cast<unsigned char>(name[i]);
  }
  const std::string_view ext = pattern.Ext.View();
  const std::size_t star = ext.find('*');
  // An extension piece holds at most 4 characters.
  const std::size_t compared = std::min<std::size_t>(star == std::string_view::npos ? ext.size() : star, 4);
  for (std::size_t i = 0; i < compared; ++i) {
    if (ext[i] == '?') continue;
    m.Bytes[KeyBytes::kExt + i] = 0xFF;
    v.Bytes[KeyBytes::kExt + i] = static_cast<unsigned char>(ext[i]);
  }
  if (star == std::string_view::npos && !(ext.size() == 4 && ext[3] == '?')) {
    m.Bytes[KeyBytes::kExtIsFour] = 0xFF;
    v.Bytes[KeyBytes::kExtIsFour] = ext.size() == 4 ? 1 : 0;
  }
  mask = m.Key();
  value = v.Key();
}

WildKey Masked(const WildKey& key, const WildKey& mask) { return {key.Name & mask.Name, key.Ext & mask.Ext}; }

std::size_t Hash(const WildKey& key) {
  const std::uint64_t h = (key.Name ^ (key.Ext << 24 | key.Ext >> 40)) * 0x9E3779B97F4A7C15ull;
  return static_cast<std::size_t>(h >> 40);
}

}  // namespace

WildKey MakeWildKey(const WildFields& fields) {
  KeyBytes k;
  const std::string_view name = fields.Name.View();
  std::memcpy(k.Bytes, name.data(), name.size());
  const std::string_view ext = fields.Ext.View();
  std::memcpy(k.Bytes + KeyBytes::kExt, ext.data(), ext.size());
  k.Bytes[KeyBytes::kExtIsFour] = ext.size() == 4 ? 1 : 0;
  return k.Key();
}

WildKey MakeWildKey(std::string_view name) {
  // As MakeWildFields: a text of at most 255 characters, without its
  // directory; the name piece up to the first dot, the rest the extension.
  // The names are short, so plain loops serve better than searches.
  const std::size_t size = std::min<std::size_t>(name.size(), 255);
  const auto* const text = reinterpret_cast<const unsigned char*>(name.data());
  std::size_t start = size;
  while (start > 0 && text[start - 1] != '\\' && text[start - 1] != ':') --start;
  std::size_t dot = start;
  while (dot < size && text[dot] != '.') ++dot;
  KeyBytes k;
  std::memset(k.Bytes, ' ', 8 + 3);
  const std::size_t nameLength = std::min<std::size_t>(dot - start, 8);
  for (std::size_t i = 0; i < nameLength; ++i) k.Bytes[i] = kUpper[text[start + i]];
  const std::size_t extLength = std::min<std::size_t>(size - dot, 4);
  for (std::size_t i = 0; i < extLength; ++i) k.Bytes[KeyBytes::kExt + i] = kUpper[text[dot + i]];
  k.Bytes[KeyBytes::kExtIsFour] = extLength == 4 ? 1 : 0;
  return k.Key();
}

void WildSet::Clear() {
  groups_.clear();
  texts_.clear();
}

void WildSet::Group::Insert(const WildKey& value, int index) {
  if ((Used + 1) * 2 > Slots.size()) {
    // Grow to keep the table at most half full.
    std::vector<Slot> old = std::move(Slots);
    Slots.assign(old.empty() ? 8 : old.size() * 2, Slot{});
    Used = 0;
    for (const Slot& slot : old)
      if (slot.Index >= 0) Insert(slot.Value, slot.Index);
  }
  const std::size_t last = Slots.size() - 1;
  for (std::size_t i = Hash(value) & last;; i = (i + 1) & last) {
    Slot& slot = Slots[i];
    if (slot.Index < 0) {
      slot.Value = value;
      slot.Index = index;
      ++Used;
      return;
    }
    if (slot.Value == value) {
      if (index < slot.Index) slot.Index = index;
      return;
    }
  }
}

int WildSet::Group::Find(const WildKey& name) const {
  if (((name.Name & Shared.Name) ^ SharedValue.Name) | ((name.Ext & Shared.Ext) ^ SharedValue.Ext)) return -1;
  const WildKey value = Masked(name, Mask);
  const std::size_t last = Slots.size() - 1;
  for (std::size_t i = Hash(value) & last;; i = (i + 1) & last) {
    const Slot& slot = Slots[i];
    if (slot.Index < 0) return -1;
    if (slot.Value == value) return slot.Index;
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
    group->Shared = mask;
    group->SharedValue = value;
    group->Lowest = index;
  }
  group->Shared.Name &= ~(value.Name ^ group->SharedValue.Name);
  group->Shared.Ext &= ~(value.Ext ^ group->SharedValue.Ext);
  group->SharedValue = Masked(group->SharedValue, group->Shared);
  if (index < group->Lowest) group->Lowest = index;
  group->Insert(value, index);
  if (!text.empty()) {
    const auto [place, added] = texts_.emplace(std::string(text), index);
    if (!added && index < place->second) place->second = index;
  }
}

bool WildSet::AnyMatch(const WildKey& name) const {
  for (const Group& g : groups_)
    if (g.Find(name) >= 0) return true;
  return false;
}

int WildSet::FirstMatch(const WildKey& name, std::string_view text) const {
  int first = -1;
  for (const Group& g : groups_) {
    if (first >= 0 && g.Lowest >= first) continue;
    const int found = g.Find(name);
    if (found >= 0 && (first < 0 || found < first)) first = found;
  }
  if (!text.empty() && !texts_.empty()) {
    const auto place = texts_.find(std::string(text));
    if (place != texts_.end() && (first < 0 || place->second < first)) first = place->second;
  }
  return first;
}

}  // namespace support
