// The console on the host: CP437 shown as UTF-8 in a UTF-8 locale, the
// colours and the line clearing only on a terminal that takes them, data
// text kept from driving the terminal, and standard error for what the
// host adds.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/posix/PosixInternal.h"
#include "platform/posix/PosixPlatform.h"
#include "platform/posix/PosixSignalState.h"
#include "support/Cp437.h"
#include "support/IoFailure.h"
#include "support/RawWrite.h"

namespace platform {

namespace {

using posix::WriteAll;
using support::IoFailure;

// The SGR foreground code of a palette colour.
const char* ColourCode(Colour colour) {
  switch (colour) {
    case Colour::Cyan: return "\x1b[0;36m";
    case Colour::LightCyan: return "\x1b[0;96m";
    case Colour::LightMagenta: return "\x1b[0;95m";
    case Colour::Yellow: return "\x1b[0;93m";
  }
  return "\x1b[0m";
}

}  // namespace

void PosixPlatform::DetectConsole() {
  // A pipe or a file gets no escape sequence at all. A dumb terminal gets
  // none either, but still counts as a terminal: a person reads it, and
  // data text must not drive it. NO_COLOR drops only the colours.
  terminalConsole_ = ::isatty(consoleFd_) == 1;
  // Only a person at a terminal watches the progress line by line: a file,
  // a pipe or /dev/null gets the lines held and written a few KiB at a
  // time, each time before a line on standard error and before an output
  // is put in place, so that what it gets, and in what order, is as if
  // each line had been written at once.
  holdingConsole_ = !terminalConsole_;
  struct stat st;
  const bool known = ::fstat(consoleFd_, &st) == 0;
  // systemd gives a unit's journal stream as "device:inode".
  const char* journal = std::getenv("JOURNAL_STREAM");
  unsigned long long device = 0, inode = 0;
  journalConsole_ = !terminalConsole_ && known && journal != nullptr &&
                    std::sscanf(journal, "%llu:%llu", &device, &inode) == 2 && st.st_dev == device && st.st_ino == inode;
  const char* term = std::getenv("TERM");
  clearingConsole_ = terminalConsole_ && (term == nullptr || std::strcmp(term, "dumb") != 0);
  const char* noColour = std::getenv("NO_COLOR");
  colourConsole_ = clearingConsole_ && (noColour == nullptr || *noColour == '\0');
  posix::gSignalState.ConsoleFd = consoleFd_;
  posix::gSignalState.ConsoleEscapes = clearingConsole_ ? 1 : 0;
}

void PosixPlatform::ConsoleWrite(std::string_view cp437) {
  if (colourReset_) {
    console_ += ColourCode(colour_);
    colourReset_ = false;
  }
  char buf[3];
  for (char c : cp437) {
    if (journalConsole_) {
      if (c == '\n' && endedByCr_) {
        endedByCr_ = false;
        continue;
      }
      endedByCr_ = c == '\r';
      if (c == '\r') c = '\n';
    }
    if (terminalConsole_) {
      if (c == '\r' || c == '\n') EndConsoleLine(c);
      else ++lineColumns_;
    }
    if (utf8Console_) console_.append(buf, support::Cp437ToUtf8(static_cast<std::uint8_t>(c), buf));
    else console_ += c;
  }
  // The console is written a line at a time; a progress line ends with CR.
  if (!console_.empty() && (console_.back() == '\n' || console_.back() == '\r' || console_.size() > 4096))
    PassConsoleOn();
}

void PosixPlatform::PassConsoleOn() {
  if (holdingConsole_ && posix::HoldConsoleText(consoleFd_, console_.data(), console_.size())) {
    console_.clear();
    return;
  }
  FlushConsole();
}

void PosixPlatform::EndConsoleLine(char end) {
  // Without clear-to-end, a shorter line over a longer one would leave the
  // longer one's tail on the screen: "Done.3 of 3)". A line end with
  // nothing written over the line (CR LF) keeps the line as it is.
  if (!clearingConsole_ && lineColumns_ > 0 && lineColumns_ < shownColumns_)
    console_.append(shownColumns_ - lineColumns_, ' ');
  shownColumns_ = end == '\r' ? std::max(shownColumns_, lineColumns_) : 0;
  lineColumns_ = 0;
}

void PosixPlatform::ConsoleWriteData(std::string_view cp437) {
  if (!terminalConsole_) {
    ConsoleWrite(cp437);
    return;
  }
  // A control byte from data would act on the terminal (ESC starts a
  // sequence, CR and LF move the cursor); the DOS screen showed it as a
  // glyph, and so does a UTF-8 terminal. Another locale has no such glyph.
  if (colourReset_) {
    console_ += ColourCode(colour_);
    colourReset_ = false;
  }
  support::AppendShowingControls(console_, cp437, ControlsShown());
  lineColumns_ += cp437.size();
  if (console_.size() > 4096) PassConsoleOn();
}

bool PosixPlatform::ConsoleIsTerminal() { return terminalConsole_; }

std::string PosixPlatform::ShowData(std::string_view cp437) {
  std::string shown;
  support::AppendShowingControls(shown, cp437, ControlsShown());
  return shown;
}

void PosixPlatform::ConsoleColour(Colour colour) {
  if (!colourConsole_) return;
  console_ += ColourCode(colour);
  colour_ = colour;
  colourReset_ = false;
  colourUsed_ = true;
}

void PosixPlatform::ConsoleClearEol() {
  if (!clearingConsole_) return;
  console_ += "\x1b[K";
  shownColumns_ = lineColumns_;
}

void PosixPlatform::FlushConsole() {
  if (const int error = posix::WriteHeldConsole(); error != 0)
    throw IoFailure::ConsoleWrite(posix::ErrorText(error));
  std::string pending;
  pending.swap(console_);
  WriteAll(consoleFd_, pending.data(), pending.size(), "the console", support::FailedTarget::Console);
}

void PosixPlatform::EndConsole() noexcept {
  if (colourUsed_ && !colourReset_) {
    console_ += "\x1b[0m";
    colourUsed_ = false;
  }
  try {
    FlushConsole();
  } catch (const IoFailure&) {
    // Nothing is left to tell it to.
  }
}

void PosixPlatform::ErrorLine(std::string_view text) noexcept {
  // Console lines held for a file come before the line, as they would
  // have, should both go to one file.
  (void)posix::WriteHeldConsole();
  // On a terminal the line comes in the terminal's own colour, not over a
  // progress line that a CR left under the cursor; the console's colour
  // comes back with its next text.
  if (terminalConsole_) {
    try {
      if (colourUsed_ && !colourReset_) {
        console_ += "\x1b[0m";
        colourReset_ = true;
      }
      if (lineColumns_ == 0 && shownColumns_ > 0) {
        if (clearingConsole_) {
          console_ += "\x1b[K";
        } else {
          console_.append(shownColumns_, ' ');
          console_ += '\r';
        }
        shownColumns_ = 0;
      }
      FlushConsole();
    } catch (...) {
      // A console that fails shows it at its next write.
    }
  }
  std::string line(text);
  line += '\n';
  // Standard error that cannot be written has no one left to tell.
  (void)support::WriteEveryByte(STDERR_FILENO, line.data(), line.size());
}

}  // namespace platform
