#include "app/Options.h"


#include "support/Text.h"

namespace app {

namespace {

using support::Text;

bool IsBlank(char c) { return static_cast<unsigned char>(c) <= 32; }

bool Has(const Text& text, std::string_view keyword) { return text.View().find(keyword) != std::string_view::npos; }

// What follows the first occurrence of `keyword`, at most `length`
// characters, up to the first space among them.
Text ValueAfter(const Text& text, std::string_view keyword, std::size_t length) {
  const std::string_view v = text.View();
  const std::size_t at = v.find(keyword);
  if (at == std::string_view::npos) return Text();
  std::string_view value = v.substr(at + keyword.size(), length);
  return Text(value.substr(0, value.find(' ')));
}

}  // namespace

CommandLine SplitCommandLine(const std::vector<std::string>& args) {
  CommandLine line;
  // Pieces of the list file's name: those of the first argument, or the
  // first piece of all when that argument is blank.
  std::size_t namePieces = 0;
  for (std::size_t a = 0; a < args.size(); ++a) {
    const std::string& arg = args[a];
    std::size_t i = 0;
    while (i < arg.size()) {
      while (i < arg.size() && IsBlank(arg[i])) ++i;
      const std::size_t start = i;
      while (i < arg.size() && !IsBlank(arg[i])) ++i;
      if (i > start) line.Params.push_back(arg.substr(start, i - start));
    }
    if (a == 0) namePieces = line.Params.size();
  }
  if (line.Params.empty()) return line;
  if (namePieces == 0) {
    line.ListFileName = line.Params.front();
    namePieces = 1;
  } else {
    line.ListFileName = args.front();
  }
  line.OptionParams.assign(line.Params.begin() + static_cast<std::ptrdiff_t>(namePieces), line.Params.end());
  return line;
}

bool IsOptionNotListName(std::string_view firstParam) {
  const Text upper = support::UpperStr(firstParam);
  const std::string_view v = upper.View();
  for (std::string_view option : {"/#", "/O", "/N", "/U", "/S"})
    if (v == option) return true;
  for (std::string_view keyword : {"/H:", "/X:", "/I:", "/T\"", "/D:"})
    if (v.substr(0, keyword.size()) == keyword) return true;
  return false;
}

namespace {

// The parameters joined as the option text, each followed by a blank, and
// one more blank for the parameter past the last.
Text JoinParams(const std::vector<std::string>& params) {
  Text joined;
  for (const std::string& param : params) {
    joined += param;
    joined += " ";
  }
  joined += " ";
  return joined;
}

}  // namespace

std::vector<CutOptionValue> CutOptionValues(const std::vector<std::string>& params) {
  const Text typed = JoinParams(params);
  const Text upper = support::UpperStr(typed);
  std::vector<CutOptionValue> cut;
  for (std::string_view keyword : {"/H:", "/X:", "/I:"}) {
    const std::size_t at = upper.View().find(keyword);
    if (at == std::string_view::npos) continue;
    std::string_view value = typed.View().substr(at + keyword.size());
    value = value.substr(0, value.find(' '));
    if (value.size() <= 12) continue;
    cut.push_back({std::string(keyword), std::string(value), std::string(ValueAfter(upper, keyword, 12).View())});
  }
  return cut;
}

listing::ListOptions ParseOptions(const std::vector<std::string>& params) {
  listing::ListOptions options;
  // Every parameter followed by a space, and the empty parameter after the
  // last one too; what passes 255 characters is cut off.
  const Text text = support::UpperStr(JoinParams(params));

  options.NewDays = -1;
  if (Has(text, "/#")) options.ShowDownloads = true;
  if (Has(text, "/O")) options.ListOffline = false;
  if (Has(text, "/N")) {
    options.NewOnly = true;
    options.NewDays = 7;
  }
  if (Has(text, "/U")) options.ShowUploader = true;
  if (Has(text, "/S")) options.ShowStatistics = false;

  options.HeaderFile = ValueAfter(text, "/H:", 12);
  options.ExcludeFile = ValueAfter(text, "/X:", 12);
  options.IncludeFile = ValueAfter(text, "/I:", 12);

  const std::string_view v = text.View();
  if (const std::size_t at = v.find("/T\""); at != std::string_view::npos) {
    const std::string_view title = v.substr(at + 3);
    options.Title = title.substr(0, title.find('"'));
  }
  if (Has(text, "/D:")) {
    options.NewDays = static_cast<std::int16_t>(support::StrToInt(ValueAfter(text, "/D:", 4)));
  }
  return options;
}

}  // namespace app
