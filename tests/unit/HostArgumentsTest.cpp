// The arguments as the list's character set holds them.
#include <gtest/gtest.h>

#include "app/HostArguments.h"

namespace app {
namespace {

TEST(HostArgumentsTest, ConvertsAllButTheHostPath) {
  const std::vector<std::string> typed = {"Café.txt", "/T\"Café ☃\"", "/X:müll", "/S"};
  const Cp437Arguments got = ArgumentsAsCp437(typed, 0, true);
  EXPECT_EQ((std::vector<std::string>{"Café.txt", "/T\"Caf\x82 ?\"", "/X:m\x81ll", "/S"}), got.Args);
  EXPECT_EQ((std::vector<std::string>{
                "argument '/T\"Café ☃\"': 1 character that code page 437 lacks, written as \"?\""}),
            got.Warnings);

  // No host path among them, and a locale that is not UTF-8.
  const Cp437Arguments all = ArgumentsAsCp437({"☃☃", "é"}, 2, true);
  EXPECT_EQ((std::vector<std::string>{"??", "\x82"}), all.Args);
  EXPECT_EQ("argument '☃☃': 2 characters that code page 437 lacks, written as \"?\"", all.Warnings.at(0));
  const Cp437Arguments raw = ArgumentsAsCp437({"☃", "é"}, 2, false);
  EXPECT_EQ((std::vector<std::string>{"☃", "é"}), raw.Args);
  EXPECT_TRUE(raw.Warnings.empty());
}

}  // namespace
}  // namespace app
