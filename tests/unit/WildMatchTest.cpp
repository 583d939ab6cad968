// DOS-style wildcard matching of file and area names in fixed fields.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "support/WildMatch.h"

namespace support {
namespace {

TEST(WildMatchTest, CompareFields) {
  struct Case {
    const char* name;
    const char* fieldName;
    const char* fieldExt;
  };
  for (const Case c : {Case{"readme.txt", "README  ", ".TXT"}, Case{"readme", "README  ", "   "},
                       Case{"file.", "FILE    ", ".  "}, Case{"", "        ", "   "},
                       Case{"VERYLONGNAME.TEXT", "VERYLONG", ".TEX"}, Case{"A.B.C", "A       ", ".B.C"},
                       Case{"C:\\FILES\\a*.zip", "A*      ", ".ZIP"}, Case{"D:name.x", "NAME    ", ".X "},
                       Case{"C:\\DIR.EXT\\FILE", "FILE    ", "   "}}) {
    const WildFields f = MakeWildFields(c.name);
    EXPECT_EQ(c.fieldName, std::string(f.Name.View())) << c.name;
    EXPECT_EQ(c.fieldExt, std::string(f.Ext.View())) << c.name;
  }
}

TEST(WildMatchTest, EdgeCases) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  for (const Case c : {
           Case{"*.*", "README.TXT", true},
           Case{"*.*", "README", false},
           Case{"*.*", "FILE.", true},
           Case{"*", "README", true},
           Case{"*", "README.TXT", false},
           Case{"*.", "README", false},
           Case{"ABC*.Z?P", "ABCDEF.ZIP", true},
           Case{"ABC*.Z?P", "abc.zap", true},
           Case{"ABC*.Z?P", "AB.ZIP", false},
           Case{"ABC*.Z?P", "ABCDEF.ZI", false},
           Case{"A*B", "AXYZ", true},
           Case{"FILE?", "FILE", true},
           Case{"FILE?", "FILE1", true},
           Case{"FILE?", "FILE12", false},
           Case{"??", "A", true},
           Case{"?", "AB", false},
           Case{"*.??", "X.C", true},
           Case{"*.??", "X", false},
           Case{"*.??", "X.ABC", false},
           Case{"*.T*", "X.TXT", true},
           Case{"*.TXTX", "X.TXT", true},
           Case{"VERYLONGNAME.TXT", "VERYLONGXYZ.TXT", true},
           Case{"ABCDEFGHI*", "ABCDEFGHXYZ", true},
           Case{"ABCDEFGHI*", "ABCDEFGH.TXT", false},
           Case{"C:\\FILES\\A*.ZIP", "A1.ZIP", true},
           Case{"GAMES", "games", true},
           Case{"GAMES", "GAMES.DIR", false},
           Case{"A.B.C", "A.BXY", false},
           Case{"", "", true},
           Case{"", "README.TXT", false},
       }) {
    EXPECT_EQ(c.matches, WildMatch(c.pattern, c.name)) << "'" << c.pattern << "' against '" << c.name << "'";
  }
}

TEST(WildMatchTest, Consequences) {
  struct Case {
    const char* pattern;
    const char* name;
    bool matches;
  };
  for (const Case c : {
           // Everything after a "*" is ignored, in the pattern and the name.
           Case{"A*B", "ANYTHING", true},
           Case{"A*B", "BANANA", false},
           Case{"*.Z*Q", "X.ZIP", true},
           // "?" stands for one character, or for none only where the fill
           // of the field stands; the dot itself is no wildcard.
           Case{"???", "", true},
           Case{"F?LE", "FXLE", true},
           Case{"F?LE", "FLE", false},
           Case{"X.?", "X.", true},
           Case{"X.?", "X", false},
           // The directory of the name takes no part either.
           Case{"*.ZIP", "C:\\UP\\A.ZIP", true},
           Case{"A.ZIP", "D:A.zip", true},
           // Without wildcards the fields must agree exactly.
           Case{"READ", "README", false},
           Case{"README.TX", "README.TXT", false},
       }) {
    EXPECT_EQ(c.matches, WildMatch(c.pattern, c.name)) << "'" << c.pattern << "' against '" << c.name << "'";
  }
}

TEST(WildMatchTest, StarSelectsEveryAreaAndStarDotStarNone) {
  const WildFields star = MakeWildFields("*");
  const WildFields starDotStar = MakeWildFields("*.*");
  for (const char* area : {"UTILS", "GAMES", "A", "ABCDEFGHIJKL"}) {
    EXPECT_TRUE(WildMatch(star, MakeWildFields(area))) << area;
    EXPECT_FALSE(WildMatch(starDotStar, MakeWildFields(area))) << area;
  }
}

// Every text over `alphabet` of up to `maxLength` characters.
std::vector<std::string> AllTexts(std::string_view alphabet, std::size_t maxLength) {
  std::vector<std::string> texts{""};
  for (std::size_t from = 0; from < texts.size(); ++from) {
    if (texts[from].size() == maxLength) continue;
    for (char c : alphabet) texts.push_back(texts[from] + c);
  }
  return texts;
}

// A fixed pseudo-random sequence, so that a failure shows again.
class Sequence {
 public:
  std::uint32_t Next() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }
  std::string Text(std::string_view alphabet, std::size_t maxLength) {
    std::string s(Next() % (maxLength + 1), ' ');
    for (char& c : s) c = alphabet[Next() % alphabet.size()];
    return s;
  }

 private:
  std::uint64_t state_ = 14;
};

// The compiled set must answer as WildMatch does, pattern by pattern: every
// short pattern of letters, "?", "*" and dots against every short name, so
// that each wildcard stands in every position of both fields and the dot
// falls everywhere, an empty name and an empty pattern included.
TEST(WildSetTest, OnePatternAnswersAsWildMatchForEveryShortName) {
  const std::vector<std::string> patterns = AllTexts("A?*.", 5);
  const std::vector<std::string> names = AllTexts("AB.", 6);
  std::vector<WildKey> keys;
  for (const std::string& name : names) keys.push_back(MakeWildKey(name));
  for (const std::string& pattern : patterns) {
    WildSet set;
    const WildFields fields = MakeWildFields(pattern);
    set.Add(0, fields);
    for (std::size_t i = 0; i < names.size(); ++i) {
      const bool expected = WildMatch(fields, MakeWildFields(names[i]));
      ASSERT_EQ(expected, set.AnyMatch(keys[i])) << "'" << pattern << "' against '" << names[i] << "'";
      ASSERT_EQ(expected ? 0 : -1, set.FirstMatch(keys[i])) << "'" << pattern << "' against '" << names[i] << "'";
    }
  }
}

// Longer texts: overlong name and extension pieces, several dots, lower
// case, directories and drives, blanks and bytes above 127, and patterns
// whose wildcards stand past the eighth or fourth character.
TEST(WildSetTest, KeysAndSetsAnswerAsWildMatchForGeneratedLists) {
  constexpr std::string_view kAlphabet = "AaBz?*..\\: \x80\xE9";
  Sequence random;
  for (int round = 0; round < 3000; ++round) {
    std::vector<WildFields> patterns(1 + random.Next() % 24);
    WildSet set;
    for (std::size_t i = 0; i < patterns.size(); ++i) {
      patterns[i] = MakeWildFields(random.Text(kAlphabet, 16));
      set.Add(static_cast<int>(i), patterns[i]);
    }
    for (int n = 0; n < 40; ++n) {
      const std::string name = n == 0 ? std::string(300, 'a') + ".TXT" : random.Text(kAlphabet, 16);
      const WildFields nameFields = MakeWildFields(name);
      const WildKey key = MakeWildKey(name);
      ASSERT_EQ(MakeWildKey(nameFields), key) << "'" << name << "'";
      int expected = -1;
      for (std::size_t i = 0; i < patterns.size() && expected < 0; ++i)
        if (WildMatch(patterns[i], nameFields)) expected = static_cast<int>(i);
      ASSERT_EQ(expected, set.FirstMatch(key)) << "'" << name << "' in round " << round;
      ASSERT_EQ(expected >= 0, set.AnyMatch(key)) << "'" << name << "' in round " << round;
    }
  }
}

// The first entry that matches is the lowest index, also when exact names,
// patterns and texts compete and when an exact name comes twice.
TEST(WildSetTest, FirstMatchIsTheLowestIndex) {
  WildSet set;
  set.Add(0, MakeWildFields("OTHER.ZIP"));
  set.Add(1, MakeWildFields("GAME?.*"));
  set.Add(2, MakeWildFields("GAMES.ZIP"));
  set.Add(3, MakeWildFields("*.ZIP"));
  set.Add(4, MakeWildFields("GAMES.ZIP"));
  set.Add(5, MakeWildFields("#:7"), "#:7");
  EXPECT_EQ(1, set.FirstMatch(MakeWildKey("games.zip")));
  EXPECT_EQ(3, set.FirstMatch(MakeWildKey("X.ZIP")));
  EXPECT_EQ(-1, set.FirstMatch(MakeWildKey("X.ARJ")));
  EXPECT_EQ(5, set.FirstMatch(MakeWildKey("UTILS"), "#:7"));
  EXPECT_EQ(-1, set.FirstMatch(MakeWildKey("UTILS"), "#:8"));
  EXPECT_EQ(1, set.FirstMatch(MakeWildKey("GAMEX.ARJ"), "#:7"));
  set.Clear();
  EXPECT_TRUE(set.Empty());
  EXPECT_FALSE(set.AnyMatch(MakeWildKey("GAMES.ZIP")));
}

}  // namespace
}  // namespace support
