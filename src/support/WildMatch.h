#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "support/PString.h"

namespace support {

/// The compare fields of a DOS-style name: the name piece filled with spaces
/// to 8 characters and the extension piece, dot included, to 3 (4 at most),
/// both upper-cased. Directory and drive take no part.
struct WildFields {
  PString<8> Name;
  PString<4> Ext;
};

/// Splits `name` into its compare fields.
WildFields MakeWildFields(std::string_view name);

/// Whether `name` matches `pattern` in the DOS manner: letter case does not
/// matter, "*" ends the comparison of its field, and "?" matches any one
/// character or none.
bool WildMatch(std::string_view pattern, std::string_view name);

/// The same with both sides already split, for callers that try one name
/// against many patterns.
bool WildMatch(const WildFields& pattern, const WildFields& name);

}  // namespace support

namespace support {

/// The compare fields of a name packed into two machine words: the name
/// field's 8 bytes, and the extension field's 3 or 4 bytes with its length
/// (a fifth byte, 1 for 4). Two names have the same key exactly when they
/// have the same fields.
struct WildKey {
  std::uint64_t Name = 0;
  std::uint64_t Ext = 0;
  friend bool operator==(const WildKey&, const WildKey&) = default;
};

/// The key of fields made by MakeWildFields.
WildKey MakeWildKey(const WildFields& fields);
/// The key of `name`: MakeWildKey(MakeWildFields(name)), made directly.
WildKey MakeWildKey(std::string_view name);

/// A list of patterns compiled for the question whether any of them (or
/// which one first) matches a name, with the answer WildMatch gives. Each
/// pattern becomes a mask and a value over the key: a name matches when its
/// key, masked, equals the value. Patterns with the same mask share a hash
/// table of their values, so a name costs one look-up per distinct mask: a
/// list of exact names costs one in all. An entry can also stand for a
/// text, matched as a whole (the area numbers "#:N" of the selection lists).
class WildSet {
 public:
  /// Removes every entry.
  void Clear();
  /// Adds entry `index`, matching what `pattern` (made by MakeWildFields)
  /// matches and, when `text` is not empty, the text `text`.
  void Add(int index, const WildFields& pattern, std::string_view text = {});
  bool Empty() const { return groups_.empty() && texts_.empty(); }

  /// Whether any entry's pattern matches `name`.
  bool AnyMatch(const WildKey& name) const;
  /// The lowest index of an entry whose pattern matches `name` or whose
  /// text equals `text`; -1 when there is none.
  int FirstMatch(const WildKey& name, std::string_view text = {}) const;

 private:
  // Patterns that compare the same bytes: an open-addressing table from the
  // masked key to the lowest entry index with that value. The bits that all
  // its values share turn most names away before the table is looked at.
  struct Group {
    struct Slot {
      WildKey Value;
      int Index = -1;  // -1: free
    };
    WildKey Mask;
    WildKey Shared;       // the bits of Mask in which every value agrees
    WildKey SharedValue;  // and what they are
    std::vector<Slot> Slots;
    std::size_t Used = 0;
    int Lowest = 0;  // the lowest index in the group
    void Insert(const WildKey& value, int index);
    int Find(const WildKey& name) const;
  };
  std::vector<Group> groups_;
  std::unordered_map<std::string, int> texts_;  // text -> lowest index
};

}  // namespace support
