#include "app/Options.h"

#include <algorithm>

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

namespace {

// Whether one piece of a run of switches, the text between two slashes, is
// an option: one of the switch letters, or a value option's keyword.
bool IsOptionPiece(std::string_view piece) {
  if (piece.size() == 1) return std::string_view("#ONUS").find(piece[0]) != std::string_view::npos;
  for (std::string_view keyword : {"H:", "X:", "I:", "D:", "T\""})
    if (piece.substr(0, keyword.size()) == keyword) return true;
  return false;
}

}  // namespace

bool IsOptionNotListName(std::string_view firstArg) {
  const Text upper = support::UpperStr(firstArg);
  const std::string_view v = upper.View();
  if (v.size() < 2 || v[0] != '/' || std::string_view("#ONUSHXIDT").find(v[1]) == std::string_view::npos)
    return false;
  // A file directly in the root folder: /N, /S, /TThe Sample Board (the
  // shell took the title's double quotes), /D:14.
  const std::string_view rest = v.substr(1);
  if (rest.find('/') == std::string_view::npos) return true;
  // A run of switches, /N/S or /D:14/N/#, names a file in a folder that no
  // board has; a title or a file option runs to its end.
  for (std::size_t start = 1; start < v.size();) {
    const std::size_t end = std::min(v.find('/', start), v.size());
    const std::string_view piece = v.substr(start, end - start);
    if (!IsOptionPiece(piece)) return false;
    if (piece.size() > 1) return true;
    start = end + 1;
  }
  return true;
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

namespace {

// The switches and keywords in the order ParseOptions looks for them.
constexpr std::string_view kKeywords[] = {"/#", "/O", "/N", "/U", "/S", "/H:", "/X:", "/I:", "/D:"};

// "/N", "/N and /U", "/N, /U and /S".
std::string Listed(const std::vector<std::string_view>& items) {
  std::string text;
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i > 0) text += i + 1 == items.size() ? " and " : ", ";
    text += items[i];
  }
  return text;
}

bool IsDigits(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Whether StrToInt reads the text as the number it shows: a sign, then
// decimal digits or "$" and hexadecimal ones.
bool IsNumber(std::string_view text) {
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) text.remove_prefix(1);
  if (!text.empty() && text[0] == '$')
    return text.size() > 1 && text.find_first_not_of("0123456789ABCDEFabcdef", 1) == std::string_view::npos;
  return IsDigits(text);
}

// Options inside the title that the rest of the text does not give.
void TitleSurprises(const Text& typed, const Text& upper, std::vector<std::string>& out) {
  const std::string_view v = upper.View();
  const std::size_t at = v.find("/T\"");
  if (at == std::string_view::npos) return;
  const std::size_t start = at + 3;
  const std::size_t end = std::min(v.find('"', start), v.size());
  std::string outside(v);
  outside.replace(start, end - start, end - start, ' ');
  std::vector<std::string_view> inside;
  for (std::string_view keyword : kKeywords)
    if (v.find(keyword) != std::string_view::npos && outside.find(keyword) == std::string::npos)
      inside.push_back(keyword);
  if (inside.empty()) return;
  std::string_view title = typed.View().substr(start, end - start);
  while (!title.empty() && title.back() == ' ') title.remove_suffix(1);
  out.push_back("the title \"" + std::string(title) + "\" turns on " + Listed(inside) +
                " (options are found inside the title)");
}

// A /D: value that is not the days it looks like.
void DaysSurprise(const Text& typed, const Text& upper, std::vector<std::string>& out) {
  const std::size_t at = upper.View().find("/D:");
  if (at == std::string_view::npos) return;
  std::string_view value = typed.View().substr(at + 3);
  value = value.substr(0, value.find(' '));
  const std::string_view kept = value.substr(0, 4);
  const std::string shown = "/D:" + std::string(value);
  if (!IsNumber(kept)) out.push_back(shown + " is 0 days");
  else if (value.size() > kept.size())
    out.push_back(shown + " is " + std::to_string(support::StrToInt(kept)) + " days: the value keeps 4 characters");
}

}  // namespace

std::vector<std::string> OptionSurprises(const std::vector<std::string>& params) {
  const Text typed = JoinParams(params);
  const Text upper = support::UpperStr(typed);
  std::vector<std::string> out;
  TitleSurprises(typed, upper, out);
  const bool hasTitle = upper.View().find("/T\"") != std::string_view::npos;
  for (std::size_t i = 0; i < params.size(); ++i) {
    const std::string& param = params[i];
    const Text word = support::UpperStr(param);
    const std::string_view w = word.View();
    if (!hasTitle && w.size() >= 2 && w.substr(0, 2) == "/T") {
      // The title the sysop meant: the option's words and the parameters
      // after it up to the next option.
      std::string words = param.substr(2);
      for (std::size_t j = i + 1; j < params.size() && !params[j].empty() && params[j][0] != '/'; ++j)
        words += (words.empty() ? "" : " ") + params[j];
      out.push_back(param + " sets no title: the shell took its double quotes away; type the whole option in "
                    "single quotes, as '/T\"" + (words.empty() ? std::string("The Sample Board") : words) + "\"'");
      continue;
    }
    // A DOS option typed the host's way: "-D:14", "-N".
    if (w.size() >= 2 && w[0] == '-' && w.find('/') == std::string_view::npos &&
        std::string_view("#ONUSHXIDT").find(w[1]) != std::string_view::npos) {
      out.push_back(param + " sets no option: DOS options start with /");
      continue;
    }
    // A value option without its colon: "/D 14", "/D14", "/I LIST.TXT".
    if (w.size() >= 2 && w[0] == '/' && std::string_view("DHIX").find(w[1]) != std::string_view::npos &&
        (w.size() == 2 || (w[1] == 'D' && IsDigits(w.substr(2))))) {
      const std::string keyword = std::string(w.substr(0, 2)) + ":";
      if (upper.View().find(keyword) != std::string_view::npos) continue;
      std::string shown = param;
      std::string value = param.substr(2);
      if (value.empty() && i + 1 < params.size() && (w[1] != 'D' || IsNumber(params[i + 1]))) {
        value = params[i + 1];
        shown += " " + value;
      }
      out.push_back(shown + " sets no option: the value follows a colon, as " + keyword +
                    (value.empty() ? (w[1] == 'D' ? "DAYS" : "FILE") : value));
    }
  }
  DaysSurprise(typed, upper, out);
  return out;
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
