// The POSIX console on a pseudo-terminal and on a pipe: which escape
// sequences each gets, and how text from data shows its control bytes.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <optional>
#include <string>

#include "platform/posix/PosixPlatform.h"

namespace platform {
namespace {

// Sets the console's variables and LC_CTYPE for one test, and puts them back.
class ConsoleSettings {
 public:
  ConsoleSettings(const char* term, const char* noColour, const char* locale) {
    for (const char* name : {"TERM", "NO_COLOR"}) {
      const char* old = std::getenv(name);
      saved_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    }
    Apply("TERM", term);
    Apply("NO_COLOR", noColour);
    oldLocale_ = std::setlocale(LC_CTYPE, nullptr);
    localeSet_ = std::setlocale(LC_CTYPE, locale) != nullptr;
  }
  ~ConsoleSettings() {
    for (const auto& [name, value] : saved_) Apply(name.c_str(), value ? value->c_str() : nullptr);
    std::setlocale(LC_CTYPE, oldLocale_.c_str());
  }
  bool LocaleSet() const { return localeSet_; }

 private:
  static void Apply(const char* name, const char* value) {
    if (value) ::setenv(name, value, 1);
    else ::unsetenv(name);
  }
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  std::string oldLocale_;
  bool localeSet_ = false;
};

// A pseudo-terminal in raw mode, so that what is written to its terminal
// side arrives at its other side unchanged.
class Pty {
 public:
  Pty() {
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0 || ::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return;
    const char* name = ::ptsname(master_);
    if (name == nullptr) return;
    terminal_ = ::open(name, O_RDWR | O_NOCTTY);
    if (terminal_ < 0) return;
    termios mode;
    ::tcgetattr(terminal_, &mode);
    ::cfmakeraw(&mode);
    ::tcsetattr(terminal_, TCSANOW, &mode);
  }
  ~Pty() {
    if (terminal_ >= 0) ::close(terminal_);
    if (master_ >= 0) ::close(master_);
  }
  bool Open() const { return terminal_ >= 0; }
  int Terminal() const { return terminal_; }
  // Everything written so far.
  std::string Read() const {
    std::string out;
    pollfd p{master_, POLLIN, 0};
    char buf[4096];
    while (::poll(&p, 1, 200) > 0 && (p.revents & POLLIN)) {
      const ssize_t n = ::read(master_, buf, sizeof buf);
      if (n <= 0) break;
      out.append(buf, static_cast<std::size_t>(n));
    }
    return out;
  }

 private:
  int master_ = -1;
  int terminal_ = -1;
};

// One progress-like sequence through every console call.
void WriteSample(PosixPlatform& host) {
  host.ConsoleColour(Colour::Cyan);
  host.ConsoleWrite("\xFE ");
  host.ConsoleWriteData("A\x1b]0;owned\x07\x1b[2J\r\n\x7f\x01\x82");
  host.ConsoleClearEol();
  host.ConsoleWrite("\r\n");
  host.EndConsole();
}

TEST(PosixConsoleTest, TerminalGetsTheSequencesItsSettingsAllow) {
  Pty pty;
  if (!pty.Open()) GTEST_SKIP() << "no pseudo-terminal";
  // Data text shows its control bytes as glyphs: ← for ESC, • for BEL,
  // ♪ ◙ for CR LF, ⌂ and ☺; é stays é.
  const std::string data = "A←]0;owned•←[2J♪◙⌂☺é";
  struct Case {
    const char* Name;
    const char* Term;
    const char* NoColour;
    std::string Bytes;
  };
  const Case cases[] = {
      {"colours", "xterm-256color", nullptr, "\x1b[0;36m■ " + data + "\x1b[K\r\n\x1b[0m"},
      {"no TERM", nullptr, nullptr, "\x1b[0;36m■ " + data + "\x1b[K\r\n\x1b[0m"},
      {"an empty NO_COLOR", "xterm", "", "\x1b[0;36m■ " + data + "\x1b[K\r\n\x1b[0m"},
      // NO_COLOR drops the colours, and only them: the line is still
      // cleared, so no remains of a longer line stay on the screen.
      {"NO_COLOR", "xterm", "1", "■ " + data + "\x1b[K\r\n"},
      {"a dumb terminal", "dumb", nullptr, "■ " + data + "\r\n"},
      {"a dumb terminal with NO_COLOR", "dumb", "1", "■ " + data + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ConsoleSettings settings(c.Term, c.NoColour, "C.UTF-8");
    if (!settings.LocaleSet()) GTEST_SKIP() << "no C.UTF-8 locale";
    PosixPlatform host(pty.Terminal());
    EXPECT_TRUE(host.ConsoleIsTerminal());
    WriteSample(host);
    EXPECT_EQ(c.Bytes, pty.Read());
  }
}

// Progress lines rewritten in place, a line on standard error over one,
// and the closing line, on a terminal with and without escape sequences.
TEST(PosixConsoleTest, RewrittenLinesLeaveNothingBehind) {
  Pty pty;
  if (!pty.Open()) GTEST_SKIP() << "no pseudo-terminal";
  const std::string corner = "   \xE2\x94\x94 ";
  struct Case {
    const char* Name;
    const char* Term;
    std::string Bytes;
  };
  const Case cases[] = {
      // Each line is padded with blanks over the longer one before it; a
      // line on standard error blanks the progress line first.
      {"a dumb terminal", "dumb",
       corner + "Utilities and Tools\r" + corner + "Games" + std::string(14, ' ') + "\r" + "\xE2\x96\xA0 Done." +
           std::string(17, ' ') + "\n" + corner + "Games\r" + std::string(10, ' ') + "\r" + "\xE2\x96\xA0 End.\n"},
      // Each line is cleared; a line on standard error comes after the
      // colour is reset and the progress line cleared, and the colour is
      // set again for the console's next text.
      {"colours", "xterm",
       "\x1b[0;36m\x1b[K" + corner + "Utilities and Tools\r\x1b[K" + corner + "Games\r\x1b[K\xE2\x96\xA0 Done.\n\x1b[K" +
           corner + "Games\r\x1b[0m\x1b[K\x1b[K\x1b[0;36m\xE2\x96\xA0 End.\n\x1b[0m"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Name);
    ConsoleSettings settings(c.Term, nullptr, "C.UTF-8");
    if (!settings.LocaleSet()) GTEST_SKIP() << "no C.UTF-8 locale";
    PosixPlatform host(pty.Terminal());
    // The line on standard error goes nowhere.
    const int savedError = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY);
    ::dup2(null, STDERR_FILENO);
    host.ConsoleColour(Colour::Cyan);
    for (const char* line : {"   \xC0 Utilities and Tools\r", "   \xC0 Games\r", "\xFE Done.\n", "   \xC0 Games\r"}) {
      host.ConsoleClearEol();
      host.ConsoleWrite(line);
    }
    host.Report("warning: a warning");
    host.ConsoleClearEol();
    host.ConsoleWrite("\xFE End.\n");
    host.EndConsole();
    ::dup2(savedError, STDERR_FILENO);
    ::close(savedError);
    ::close(null);
    EXPECT_EQ(c.Bytes, pty.Read());
  }
}

TEST(PosixConsoleTest, TerminalWithoutUtf8ShowsControlBytesAsQuestionMarks) {
  Pty pty;
  if (!pty.Open()) GTEST_SKIP() << "no pseudo-terminal";
  ConsoleSettings settings("xterm", "1", "C");
  PosixPlatform host(pty.Terminal());
  WriteSample(host);
  // A CP437 terminal would show the high bytes; no glyph exists for a
  // control byte that would not act on it.
  EXPECT_EQ("\xFE A?]0;owned??[2J????\x82\x1b[K\r\n", pty.Read());
}

TEST(PosixConsoleTest, PipeGetsTheBytesAsTheyAre) {
  for (const char* locale : {"C.UTF-8", "C"}) {
    SCOPED_TRACE(locale);
    ConsoleSettings settings("xterm-256color", nullptr, locale);
    if (!settings.LocaleSet()) continue;
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    {
      PosixPlatform host(fds[1]);
      EXPECT_FALSE(host.ConsoleIsTerminal());
      WriteSample(host);
    }
    ::close(fds[1]);
    std::string out;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) out.append(buf, static_cast<std::size_t>(n));
    ::close(fds[0]);
    // No escape sequence of the program's, and data bytes unchanged: only
    // the character set of the locale applies.
    if (std::string(locale) == "C")
      EXPECT_EQ("\xFE A\x1b]0;owned\x07\x1b[2J\r\n\x7f\x01\x82\r\n", out);
    else
      EXPECT_EQ("■ A\x1b]0;owned\x07\x1b[2J\r\n\x7f\x01é\r\n", out);
  }
}

}  // namespace
}  // namespace platform
