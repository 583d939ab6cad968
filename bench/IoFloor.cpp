// The I/O floor of a listing run: what reading its input and writing its
// output costs with nothing done in between.
//
//   bench_floor LIST_BYTES OUTFILE INPUT...
//   bench_floor BYTES,BYTES,... OUTFILE,OUTFILE,... INPUT...
//
// Reads every INPUT once, front to back, through a 1 MiB buffer, then
// writes LIST_BYTES bytes through a buffer of the same size to a new file beside
// OUTFILE and renames it over OUTFILE, as the program puts a finished list in
// place of the earlier one. The benchmark gives it every .DIR file and
// VERBOSE.DAT, the size of the list, and an OUTFILE of that size left by the
// run before, so that both sides pay for dropping the old list's pages.
// With lists of sizes and files, each file is written so in turn: the floor
// of a run that writes the list and its companions.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr std::size_t kBuffer = 1 << 20;

[[noreturn]] void Fail(const char* what, const char* name) {
  std::fprintf(stderr, "bench_floor: %s %s: %s\n", what, name, std::strerror(errno));
  std::exit(1);
}

// The comma-separated pieces of `text`.
std::vector<std::string> Split(const char* text) {
  std::vector<std::string> pieces(1);
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == ',') pieces.emplace_back();
    else pieces.back() += *c;
  }
  return pieces;
}

// Writes `bytes` bytes of `buffer` to `fd`.
void WriteAll(int fd, unsigned long long bytes, const std::vector<char>& buffer, const char* name) {
  while (bytes > 0) {
    const std::size_t chunk = bytes < kBuffer ? static_cast<std::size_t>(bytes) : kBuffer;
    const ssize_t n = ::write(fd, buffer.data(), chunk);
    if (n < 0) {
      if (errno == EINTR) continue;
      Fail("cannot write", name);
    }
    bytes -= static_cast<unsigned long long>(n);
  }
}

// Writes `bytes` bytes to a new file beside `target` and renames it over
// `target`.
void WriteInPlace(const std::string& target, unsigned long long bytes, const std::vector<char>& buffer) {
  std::string temp = target;
  const std::size_t slash = temp.rfind('/');
  temp.resize(slash == std::string::npos ? 0 : slash + 1);
  temp += ".floor-XXXXXX";
  const int out = ::mkostemp(temp.data(), O_CLOEXEC);
  if (out < 0) Fail("cannot create", temp.c_str());
  WriteAll(out, bytes, buffer, temp.c_str());
  if (::fchmod(out, 0644) != 0) Fail("cannot change the mode of", temp.c_str());
  if (::close(out) != 0) Fail("cannot close", temp.c_str());
  if (::rename(temp.c_str(), target.c_str()) != 0) Fail("cannot rename over", target.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: bench_floor LIST_BYTES OUTFILE INPUT...\n");
    return 2;
  }
  const std::vector<std::string> sizes = Split(argv[1]);
  const std::vector<std::string> outputs = Split(argv[2]);
  if (sizes.size() != outputs.size()) {
    std::fprintf(stderr, "bench_floor: %zu sizes for %zu files\n", sizes.size(), outputs.size());
    return 2;
  }
  std::vector<char> buffer(kBuffer, ' ');

  // The bytes read are summed so that the reads cannot be left out.
  std::uint64_t sum = 0;
  for (int i = 3; i < argc; ++i) {
    const int fd = ::open(argv[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open", argv[i]);
    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
      if (n < 0) {
        if (errno == EINTR) continue;
        Fail("cannot read", argv[i]);
      }
      if (n == 0) break;
      for (ssize_t k = 0; k < n; k += 4096) sum += static_cast<unsigned char>(buffer[static_cast<std::size_t>(k)]);
    }
    ::close(fd);
  }

  buffer[0] = static_cast<char>(sum & 0x7F);
  for (std::size_t k = 0; k < outputs.size(); ++k)
    WriteInPlace(outputs[k], std::strtoull(sizes[k].c_str(), nullptr, 10), buffer);
  return 0;
}
