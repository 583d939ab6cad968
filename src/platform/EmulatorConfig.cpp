/*
 * Collects the drives that the [autoexec] section of a DOS emulator's configuration mounts. The
 * outer loop walks the text line by line, holding the section state, the line number and the
 * mounts so far. It splits a line into words, reduces the first to a bare command name and hands
 * mount and imgmount lines to a reader that judges one line on its own. Conflicts between lines,
 * such as a letter mounted twice, are settled in the loop, so the lines must be taken in file
 * order.
 */
#include "platform/EmulatorConfig.h"

#include <algorithm>

namespace platform {

namespace {

// The line feed is missing because lines are already cut at it. The carriage return counts as
// blank, so CR LF line ends leave no stray byte on the last word.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

// The words of a command line; double quotes group blanks into a word and
// are dropped. False for a quote that is not closed.
bool SplitWords(std::string_view line, std::vector<std::string>& words) {
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    if (i == line.size()) break;
    std::string word;
    bool quoted = false;
    // A quote flips the state without ending the word: a"b c"d is the one word "ab cd", and a pair
    // of quotes with nothing between gives an empty word.
    for (; i < line.size() && (quoted || !IsBlank(line[i])); ++i) {
      if (line[i] == '"') quoted = !quoted;
      else word += line[i];
    }
    if (quoted) return false;
    words.push_back(std::move(word));
  }
  return true;
}

// The command a word names: "@Z:\MOUNT.COM" is "mount".
std::string CommandName(std::string_view word) {
  if (!word.empty() && word.front() == '@') word.remove_prefix(1);
  const std::size_t cut = word.find_last_of("\\/:");
  if (cut != std::string_view::npos) word.remove_prefix(cut + 1);
  // Lowered before the extensions are compared, since those are in lower case. A name must be
  // longer than the extension to lose it, so a bare ".com" stays as it is.
  std::string name = Lower(word);
  for (std::string_view ext : {".com", ".exe"})
    if (name.size() > ext.size() && name.compare(name.size() - ext.size(), ext.size(), ext) == 0)
      name.resize(name.size() - ext.size());
  return name;
}

// The drive letter of "c" or "c:", upper case; 0 for anything else.
char DriveLetter(std::string_view word) {
  if (word.size() == 2 && word[1] == ':') word.remove_suffix(1);
  if (word.size() != 1) return 0;
  const char c = word[0];
  if (c >= 'a' && c <= 'z') return static_cast<char>(c - 32);
  if (c >= 'A' && c <= 'Z') return c;
  return 0;
}

// One mount command, whose words follow the command's own. Fills `letter`
// and `folder`, or gives the reason it cannot be mapped; `unmount` is set
// for "mount -u x".
struct MountWords {
  char Letter = 0;
  std::string Folder;
  bool Unmount = false;
  std::string Problem;  // the line cannot be mapped
  std::string Extra;    // the line is mapped, with this remark
};

// The words of a mount or imgmount line (`image`), after the command.
MountWords ReadMountWords(const std::vector<std::string>& words, const std::optional<std::string>& home, bool image) {
  // Once Problem is set the other fields may be half filled, so the caller tests it before it uses
  // them.
  MountWords m;
  std::vector<std::string> plain;
  for (std::size_t i = 1; i < words.size(); ++i) {
    const std::string& w = words[i];
    // Options may stand before, between or after the letter and the folder, so plain words are
    // gathered first and get their meaning by position after the loop. A lone "-" is a plain word.
    if (w.size() < 2 || w[0] != '-') {
      plain.push_back(w);
      continue;
    }
    const std::string option = Lower(w);
    if (option == "-u") {
      m.Unmount = true;
    } else if (option == "-t" || option == "-label" || option == "-freesize" || option == "-size" ||
               option == "-usecd" || (image && (option == "-fs" || option == "-ide"))) {
      if (i + 1 == words.size()) {
        m.Problem = "the option " + w + " lacks its value";
        return m;
      }
      const std::string value = Lower(words[i + 1]);
      if (!image && option == "-t" && value == "overlay") {
        m.Problem = "an overlay drive keeps its changes apart from the host folder";
        return m;
      }
      if (image && ((option == "-t" && (value == "iso" || value == "cdrom")) || (option == "-fs" && value == "iso"))) {
        m.Problem = "a CD-ROM image holds no FAT file system";
        return m;
      }
      if (image && option == "-t" && value != "hdd" && value != "floppy") {
        m.Problem = "\"-t " + words[i + 1] + "\" is no disk image type (hdd or floppy)";
        return m;
      }
      if (image && option == "-fs" && value == "none") {
        m.Problem = "\"-fs none\" mounts the image as a BIOS disk, not as a DOS drive";
        return m;
      }
      // Steps over the value, which would otherwise count as a plain word: in "mount -t dir c
      // /srv/dos", "dir" would be taken for the drive letter.
      ++i;
    }
  }
  if (plain.empty()) {
    m.Problem = "no drive letter";
    return m;
  }
  m.Letter = DriveLetter(plain[0]);
  if (m.Letter == 0) {
    m.Problem = "\"" + plain[0] + "\" is not a drive letter";
    return m;
  }
  // Must come before the test for a folder, because "mount -u c" has only the letter.
  if (m.Unmount) return m;
  if (plain.size() == 1) {
    m.Problem = image ? "no disk image" : "no host folder";
    return m;
  }
  if (plain.size() > 2)
    m.Extra = image ? "only the first image is read; the others are the drive's swap list"
                    : "the words after the folder are ignored; a folder with blanks needs double quotes";
  std::string folder = plain[1];
  // With the home /home/u, "~/dos" becomes "/home/u" + "/dos". A form such as "~bob" is not
  // expanded and is refused below as relative.
  if (folder == "~" || folder.rfind("~/", 0) == 0) {
    if (!home || home->empty()) {
      m.Problem = "\"~\" names the home folder, and HOME is not set";
      return m;
    }
    folder = *home + folder.substr(1);
  }
  if (folder.empty() || folder[0] != '/') {
    m.Problem = image ? "a relative image path depends on where the emulator starts"
                      : "a relative folder depends on where the emulator starts";
    return m;
  }
  m.Folder = std::move(folder);
  return m;
}

}  // namespace

EmulatorConfig ReadEmulatorConfig(std::string_view text, const std::optional<std::string>& home) {
  EmulatorConfig config;
  bool inAutoexec = false;
  int number = 0;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = Trim(text.substr(start, end - start));
    // When the last line has no line feed, this puts start one past the size, which ends the loop.
    start = end + 1;
    // Counted before any line is skipped, so blank lines, comments and other sections keep the
    // number in step with the file.
    ++number;
    if (line.empty() || line[0] == '#' || line[0] == ';') continue;
    if (line[0] == '[') {
      const std::size_t close = line.find(']');
      // A header without its "]" also ends [autoexec]; blanks inside the brackets are ignored.
      inAutoexec = close != std::string_view::npos && Lower(Trim(line.substr(1, close - 1))) == "autoexec";
      continue;
    }
    if (!inAutoexec) continue;

    std::vector<std::string> words;
    const bool closed = SplitWords(line, words);
    // With an unclosed quote the word list may be empty, so the command is cut from the raw line
    // at its first space. It is needed even then: a stray quote in an echo line is no problem
    // worth reporting, one in a mount line is.
    const std::string command = CommandName(closed ? std::string_view(words.front()) : line.substr(0, line.find(' ')));
    if (command != "mount" && command != "imgmount") continue;
    const auto problem = [&](std::string reason) {
      config.Problems.push_back({number, std::string(line), std::move(reason)});
    };
    if (!closed) {
      problem("a double quote is not closed");
      continue;
    }
    const bool image = command == "imgmount";
    if (words.size() == 1) continue;  // a bare "mount" shows the drives
    const MountWords m = ReadMountWords(words, home, image);
    if (!m.Problem.empty()) {
      problem(m.Problem);
      continue;
    }
    const auto same = std::find_if(config.Mounts.begin(), config.Mounts.end(),
                                   [&](const ConfigMount& c) { return c.Letter == m.Letter; });
    if (m.Unmount) {
      // Frees the letter, so a later mount of it is accepted. Unmounting a letter that is not
      // mounted passes silently.
      if (same != config.Mounts.end()) config.Mounts.erase(same);
      continue;
    }
    if (same != config.Mounts.end()) {
      problem(std::string("drive ") + m.Letter + ": is mounted already, by line " + std::to_string(same->Line) +
              ", which the emulator keeps");
      continue;
    }
    config.Mounts.push_back({m.Letter, m.Folder, number, std::string(line), image});
    // Comes after the mount is stored, and its last field says that the line still maps its drive.
    // A line refused as a second mount never gets here and gives one problem only.
    if (!m.Extra.empty()) config.Problems.push_back({number, std::string(line), m.Extra, true});
  }
  return config;
}

}  // namespace platform
