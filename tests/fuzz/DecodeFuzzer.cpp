// Feeds arbitrary bytes to the record decoders, the record and text file
// readers, the text helpers, the wildcard match, the date conversion and
// the command-line options. None may crash, read outside its input or
// trip a sanitizer, whatever the bytes.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "MemoryFiles.h"
#include "app/Options.h"
#include "bbsdata/RecordFile.h"
#include "bbsdata/Records.h"
#include "bbsdata/DosTextReader.h"
#include "listing/ListedEntry.h"
#include "support/Cp437.h"
#include "support/Dates.h"
#include "support/IoFailure.h"
#include "support/Text.h"
#include "support/WildMatch.h"

namespace {

// One record of `N` bytes: the input's next bytes, zero-filled.
template <std::size_t N>
std::array<std::uint8_t, N> Record(FuzzedDataProvider& in) {
  // The input may hold fewer than N bytes, and ConsumeBytes then returns only those. With N = 146
  // and 100 bytes left, bytes 100 to 145 keep the zeros set here.
  std::array<std::uint8_t, N> r{};
  const std::vector<std::uint8_t> bytes = in.ConsumeBytes<std::uint8_t>(N);
  std::copy(bytes.begin(), bytes.end(), r.begin());
  return r;
}

// The decoders get whole records of fixed size, so this target varies only the field values.
// Results are dropped because a crash or a sanitizer report is the verdict.
void Records(FuzzedDataProvider& in) {
  (void)bbsdata::DecodeStatusRecord(Record<bbsdata::StatusRecord::kSize>(in));
  (void)bbsdata::DecodeAreaRecord(Record<bbsdata::AreaRecord::kSize>(in));
  const auto file = Record<bbsdata::file_layout::kSize>(in);
  const bbsdata::FileRecordView view(file);
  (void)bbsdata::HeaderFileCount(file);
  const auto verbose = Record<bbsdata::verbose_layout::kSize>(in);
  // Whatever the fields hold, the description pours into the 8 lines.
  const listing::DescLines lines = listing::PourDescription(view.Description(), bbsdata::VerboseLines(verbose));
  // Lines count from 1. The trap turns a line over 255 bytes into a crash, which the fuzzer
  // reports along with the input that caused it.
  for (std::size_t i = 1; i <= listing::kDescLines; ++i)
    if (lines.Text(i).size() > 255) __builtin_trap();
}

// Seeks and reads in a record file of arbitrary size.
void RecordReads(FuzzedDataProvider& in) {
  // The odd sizes reach the edges: 4096 bytes in records of 7 make 585 records with one byte over,
  // while a record of 5666 never fits whole in this file.
  const std::size_t recordSize = in.PickValueInArray<std::size_t>({146, 204, 237, 5666, 1, 7});
  // The range starts at 0, so the buffer may be absent or smaller than one record.
  const std::size_t buffer = in.ConsumeIntegralInRange<std::size_t>(0, 4096);
  bbsdata::RecordFile records(recordSize, buffer);
  records.Open(std::make_unique<testing_support::MemoryFile>(in.ConsumeRandomLengthString(4096)), "FUZZ.DAT");
  for (int i = 0; i < 16 && in.remaining_bytes() > 0; ++i) {
    // With 3 records the positions run from -2 to 5, so both sides of the valid range are tried.
    // Seek stands outside the try: an exception from it would end the run as a crash, since only
    // Read may fail.
    records.Seek(in.ConsumeIntegralInRange<std::int64_t>(-2, records.RecordCount() + 2));
    try {
      const auto record = records.Read();
      if (record.size() != recordSize) __builtin_trap();
    } catch (const support::IoFailure&) {
      // Only a position without a whole record may fail.
      if (!records.Eof()) __builtin_trap();
    }
  }
  records.Close();
}

void TextFile(FuzzedDataProvider& in) {
  bbsdata::DosTextReader reader(std::make_unique<testing_support::MemoryFile>(in.ConsumeRandomLengthString(8192)), "FUZZ.TXT");
  support::PString<255> line;
  support::PString<12> entry;
  // The cap ends the loop after 10000 reads, whatever Eof() says. Nothing here catches an
  // IoFailure, so one thrown by the reader counts as a crash.
  for (int i = 0; i < 10000 && !reader.Eof(); ++i) {
    // Alternating the two string sizes on one reader makes each short read follow a long one, and
    // the reverse.
    if (i % 2 == 0) reader.ReadLine(line);
    else reader.ReadLine(entry);
  }
  reader.Close();
}

void TextHelpers(FuzzedDataProvider& in) {
  const std::string a = in.ConsumeRandomLengthString(300);
  const std::string b = in.ConsumeRandomLengthString(300);
  // The full 16-bit range brings in zero and negative widths, which the padding helpers must bear.
  const auto width = in.ConsumeIntegral<std::int16_t>();
  const char fill = in.ConsumeIntegral<char>();
  (void)support::PadLeft(a, width, fill);
  (void)support::PadRight(a, width, fill);
  (void)support::Replicate(width, fill);
  (void)support::CenterText(a, width);
  (void)support::UpperStr(a);
  (void)support::IntToStr(in.ConsumeIntegral<std::int32_t>());
  (void)support::IntToStr(in.ConsumeIntegral<std::int64_t>());
  (void)support::StrToInt(a);
  (void)support::ZeroPad2(in.ConsumeIntegral<std::uint16_t>());
  (void)support::AddBackslash(a);
  (void)support::StripColorCodes(a);
  (void)support::LastCharPos(a, fill);
  (void)support::GroupThousands(a);
  (void)support::TodayText({in.ConsumeIntegralInRange(1980, 2099), in.ConsumeIntegralInRange(1, 12),
                            in.ConsumeIntegralInRange(1, 31)});
  (void)support::WildMatch(a, b);
  (void)support::WildMatch(support::MakeWildFields(b), support::MakeWildFields(a));
  const support::DateSettings dates = support::MakeDateSettings();
  (void)support::FitWidth(a, in.ConsumeIntegral<std::uint8_t>(), fill);
  (void)support::NormalizeDate(a, dates);
  (void)support::NthDigit(a, in.ConsumeIntegral<std::uint8_t>());
  (void)support::StrToWord(a);
  (void)support::DaysApart(a, b, dates);
  (void)support::JulianDayNumber(in.ConsumeIntegralInRange(0, 99), in.ConsumeIntegralInRange(0, 99),
                                 in.ConsumeIntegralInRange(1920, 2019));
  (void)support::Utf8ToCp437(support::Cp437ToUtf8(a));
  (void)support::Utf8ToCp437(b);
  support::Text t(a);
  // The three edits share one object, so each starts from what the last one left. The counts, 0 to
  // 255, are drawn without regard to the length of the text.
  t.Delete(in.ConsumeIntegral<std::uint8_t>());
  t.Truncate(in.ConsumeIntegral<std::uint8_t>());
  t.Append(b);
}

void CommandLine(FuzzedDataProvider& in) {
  std::vector<std::string> args;
  while (in.remaining_bytes() > 0 && args.size() < 12) args.push_back(in.ConsumeRandomLengthString(80));
  const app::CommandLine line = app::SplitCommandLine(args);
  (void)app::ParseOptions(line.OptionParams);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // The choice takes the last input byte modulo 5: a 7 there gives 2, so TextFile runs, and empty
  // input gives 0. Changing the range sends saved inputs to other targets.
  switch (in.ConsumeIntegralInRange(0, 4)) {
    case 0: Records(in); break;
    case 1: RecordReads(in); break;
    case 2: TextFile(in); break;
    case 3: TextHelpers(in); break;
    default: CommandLine(in); break;
  }
  return 0;
}
