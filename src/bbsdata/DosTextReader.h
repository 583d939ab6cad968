#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "platform/Platform.h"
#include "support/PString.h"

namespace bbsdata {

/// Reads a DOS text file line by line: a line ends at CR, a LF right after
/// the CR belongs to that line end, and a byte 26 ends the text. A lone LF
/// ends a line too, so files written on a POSIX host read as their author
/// sees them; files written on DOS read exactly as there.
class DosTextReader {
 public:
  DosTextReader(std::unique_ptr<platform::InputFile> file, std::string name);

  /// True at the end of the file or at a byte 26.
  bool Eof();
  /// Reads one line, keeping its first `maxLength` characters and skipping
  /// the rest up to the line end.
  template <std::size_t N>
  void ReadLine(support::PString<N>& line, std::size_t maxLength = N) {
    line.Clear();
    ReadLineInto([&](char c) {
      if (line.Length() < maxLength) line.Append(c);
    });
  }
  /// Closes the file; a failure of the host is fatal.
  void Close();

 private:
  template <typename Sink>
  void ReadLineInto(Sink sink) {
    for (;;) {
      const int c = Peek();
      if (c < 0 || c == 26) return;
      ++pos_;
      if (c == '\n') return;
      if (c == '\r') {
        if (Peek() == '\n') ++pos_;
        return;
      }
      sink(static_cast<char>(c));
    }
  }
  // The next byte, or -1 at the end of the file.
  int Peek() {
    if (pos_ == end_ && !Refill()) return -1;
    return buffer_[pos_];
  }
  bool Refill();

  std::unique_ptr<platform::InputFile> file_;
  std::string name_;
  std::uint8_t buffer_[4096];
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t fileOffset_ = 0;
};

}  // namespace bbsdata
