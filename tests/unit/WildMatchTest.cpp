// DOS-style wildcard matching of file and area names in fixed fields.
#include <gtest/gtest.h>

#include <string>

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

}  // namespace
}  // namespace support
