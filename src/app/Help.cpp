// The help: how to start, every option, the environment and the exit codes.
#include <string>
#include <string_view>

#include "app/App.h"
#include "app/HostOptions.h"

namespace app {

namespace {

// The last element is the heading for the lines HostHelpLines() returns, so a line added after it
// would come between that heading and the first host option. Elements hold no line end, since
// HelpLine adds it.
const std::string_view kHelpTop[] = {
    "Usage: quorvane [host options] outfile [options]",
    "Writes the master file list of the BBS to outfile (- for standard output):",
    "every file of every area, in code page 437 with CR LF line ends.",
    "",
    "Host options, before outfile:",
};

// The empty first element makes the blank line after the host options, whose own lines end without
// one. These texts are kept by hand: unlike the host options, no table feeds them, so a changed
// DOS option, variable or exit code has to be changed here too. Descriptions start after 22
// characters, the width HostHelpLines() pads its names to; in the /T row the backslashes are not
// printed and do not count.
const std::string_view kHelpRest[] = {
    "",
    "Options, after outfile (any letter case, anywhere in the text):",
    "  /H:<file>           copy the header file to the top of the list",
    "  /I:<file>           list only the areas named in the include file",
    "  /X:<file>           leave out the areas and files named in the exclude file",
    "  /D:<days>           a file at most this many days old is tagged new",
    "  /T\"title\"           the list's title; in a POSIX shell type '/T\"My Board\"'",
    "  /O                  do not list offline files",
    "  /N                  list only new files (7 days unless /D: says otherwise)",
    "  /S                  no statistics table",
    "  /#                  a download count line per file",
    "  /U                  an uploader line per file",
    "",
    "Environment:",
    "  BBS                 the folder of STATUS.DAT; unset, the current folder",
    "  QUORVANE_DRIVE_X    the host folder of drive X: (QUORVANE_DRIVE_C=/srv/dos)",
    "  QUORVANE_EMULATOR_CONF  an emulator configuration that mounts the drives",
    "  QUORVANE_FILE_URL   a file's link on the web page, with {area} and {name}",
    "  QUORVANE_PUBLIC_URL the public URL of the page's and the feed's folder",
    "  NO_COLOR            no colours on a terminal",
    "",
    "Exit codes:",
    "  0     the list was written, or this help, the usage or the version shown",
    "  1     with /N: the list was written, but no new file was listed",
    "  2     the list or a companion cannot be made, or the command line is refused,",
    "        or --watch has no inotify; under --watch each run's code is reported",
    "  3     --check or --strict: there were warnings",
    "  5     STATUS.DAT, UPLOADS.DAT or VERBOSE.DAT cannot be opened",
    "  100   a read failed, or a data file ended too soon",
    "  101   a write to the list or to the console failed",
    "  199   out of memory, or a fault of the program's own",
    "  other the host's error number of a failed open or close; one that is a code",
    "        here is given as one of its own (EIO as 205, ENETDOWN as 200)",
    "  128+N ended by signal N, as --watch ends on SIGTERM or SIGINT",
    "",
    "See man quorvane for every option's exact behaviour.",
};

// An empty line writes just the line end, which is how the blank lines between sections arise.
void HelpLine(platform::Platform& host, std::string_view line) {
  host.ConsoleWrite(line);
  host.ConsoleWrite("\n");
}

}  // namespace

void WriteHelp(platform::Platform& host) {
  for (std::string_view line : kHelpTop) HelpLine(host, line);
  // The rows are built from the option table on each call, so a new row there shows up here
  // unaided. The returned vector lives until the loop ends, which keeps each string valid while
  // HelpLine views it.
  for (const std::string& line : HostHelpLines()) HelpLine(host, line);
  for (std::string_view line : kHelpRest) HelpLine(host, line);
}

}  // namespace app
