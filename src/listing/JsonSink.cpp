/*
 * Streams a list as one JSON document, writing each piece as its event arrives instead of building
 * a tree. Begin leaves the areas array open, AreaBegin opens an object that Entry fills and
 * AreaEnd closes, and Statistics, or else End, closes the document. The flags firstArea_ and
 * firstFile_ choose the commas and line breaks, so the text is valid JSON only when the events
 * come in that order. End also flushes the writer.
 */
#include "listing/JsonSink.h"

#include <charconv>

#include "listing/JsonText.h"

namespace listing {

namespace {

// Writes `cp437` as a JSON string, quotes included, from `out`, which has
// room for kJsonBytesPerByte bytes per byte and two more; returns where it
// ends.
char* JsonStringTo(char* out, std::string_view cp437) {
  *out++ = '"';
  out = JsonTextTo(out, cp437, JsonTarget::Data);
  *out++ = '"';
  return out;
}

}  // namespace

JsonSink::JsonSink(platform::OutputFile& out, const CompanionSettings& shared)
    : writer_(out), shared_(shared), fileUrl_(shared_.FileUrl) {}

// scratch_ is shared by these calls: Put has copied or written the text when it returns, so the
// next call may clear it.
void JsonSink::PutUtf8String(std::string_view utf8) {
  scratch_.clear();
  AppendJsonHostString(scratch_, utf8, JsonTarget::Data);
  Put(scratch_);
}

void JsonSink::PutString(std::string_view cp437) {
  // Data texts are short; a long one (a generator name) goes in one piece
  // through a string of its own.
  const std::size_t room = cp437.size() * kJsonBytesPerByte + 2;
  // Reserve can give no more than the writer's buffer, so the direct path is bounded: 10922 bytes
  // need 65534 and fit, 10923 need 65540 and go through the string.
  if (room <= 64 * 1024) {
    writer_.Commit(JsonStringTo(writer_.Reserve(room), cp437));
  } else {
    std::string text;
    AppendJsonString(text, cp437, JsonTarget::Data);
    Put(text);
  }
}

void JsonSink::PutNumber(std::int64_t value) {
  char digits[32];  // room for a whole 32-byte move of the list writer
  const auto result = std::to_chars(digits, digits + sizeof digits, value);
  Put(std::string_view(digits, static_cast<std::size_t>(result.ptr - digits)));
}

void JsonSink::Begin(const ListStart& start) {
  const ListOptions& options = start.Options;
  Put("{\n  \"generator\": ");
  PutString(shared_.Generator);
  Put(",\n  \"generated\": ");
  PutUtf8String(shared_.Generated);
  Put(",\n  \"title\": ");
  PutString(options.Title.View());
  Put(",\n  \"header\": [");
  for (std::size_t i = 0; i < start.HeaderLines.size(); ++i) {
    Put(i == 0 ? "\n    " : ",\n    ");
    PutString(start.HeaderLines[i]);
  }
  Put(start.HeaderLines.empty() ? "]" : "\n  ]");
  Put(",\n  \"newDays\": ");
  // An age of 0 is still written as a number; -1 becomes null.
  if (options.NewDays > -1) PutNumber(options.NewDays);
  else Put("null");
  Put(",\n  \"newOnly\": ");
  Put(options.NewOnly ? "true" : "false");
  Put(",\n  \"areas\": [");
}

void JsonSink::AreaBegin(const AreaHeading& area) {
  Put(firstArea_ ? "\n    {\"number\": " : ",\n    {\"number\": ");
  firstArea_ = false;
  // Reset for each area, since AreaEnd reads it to tell an empty files array, closed on the same
  // line, from a filled one.
  firstFile_ = true;
  PutNumber(area.Number);
  Put(", \"name\": ");
  PutString(area.Name);
  Put(", \"dirName\": ");
  PutString(area.FileName);
  fileUrl_.Area(area.FileName);
  Put(",\n     \"files\": [");
}

void JsonSink::Entry(const ListedEntry& entry) {
  Put(firstFile_ ? "\n      {\"name\": " : ",\n      {\"name\": ");
  firstFile_ = false;
  PutString(entry.FileName);
  Put(", \"size\": ");
  PutNumber(entry.Size);
  Put(", \"uploadDate\": ");
  // Without an ISO date the value is null, while dateText below still carries the entry's own date
  // text.
  if (entry.IsoUploadDate.Empty()) {
    Put("null");
  } else {
    Put("\"");
    Put(entry.IsoUploadDate);
    Put("\"");
  }
  Put(", \"dateText\": ");
  PutString(entry.UploadDate);
  Put(", \"new\": ");
  Put(entry.IsNew ? "true" : "false");
  Put(", \"offline\": ");
  Put(entry.Offline ? "true" : "false");
  Put(", \"downloads\": ");
  PutNumber(entry.Downloads);
  Put(", \"uploader\": ");
  PutString(entry.Uploader);
  // The url key is left out, not set to null, for an offline file or when fileUrl_ is empty.
  if (!fileUrl_.Empty() && !entry.Offline) {
    Put(", \"url\": ");
    PutUtf8String(fileUrl_.Of(entry.FileName));
  }
  Put(", \"description\": ");
  PutString(entry.Description.Paragraph());
  Put(", \"descriptionLines\": [");
  bool first = true;
  for (std::size_t line = 1; line <= kDescLines; ++line) {
    // Blank lines are skipped, so an index in the array can differ from the line number.
    if (entry.Description.Empty(line)) continue;
    if (!first) Put(", ");
    first = false;
    // The line as the list shows it: a hard cut keeps its "-".
    const std::string_view text = entry.Description.Text(line);
    // The 3 covers the two quotes and a possible hyphen.
    char* out = writer_.Reserve(text.size() * kJsonBytesPerByte + 3);
    out = JsonStringTo(out, text);
    // The hyphen overwrites the closing quote and a new quote follows it, so "abc" becomes "abc-".
    if (entry.Description.Hyphen(line)) {
      out[-1] = '-';
      *out++ = '"';
    }
    writer_.Commit(out);
  }
  Put("]}");
}

void JsonSink::AreaEnd(const AreaTotals& totals) {
  Put(firstFile_ ? "],\n     \"online\": " : "\n     ],\n     \"online\": ");
  PutNumber(totals.OnlineCount);
  Put(", \"offline\": ");
  PutNumber(totals.OfflineCount);
  Put(", \"bytes\": ");
  PutNumber(totals.ByteTotal);
  Put("}");
}

void JsonSink::Statistics(const StatisticsTable& table) {
  // Tells End that the document is already closed here, so that it only flushes.
  statistics_ = true;
  Put(firstArea_ ? "],\n  \"statistics\": {\n    \"areas\": [" : "\n  ],\n  \"statistics\": {\n    \"areas\": [");
  for (std::size_t i = 0; i < table.Rows.size(); ++i) {
    Put(i == 0 ? "\n      {\"name\": " : ",\n      {\"name\": ");
    PutString(table.Rows[i].Name);
    Put(", \"files\": ");
    PutNumber(table.Rows[i].FileCount);
    Put(", \"bytes\": ");
    PutNumber(table.Rows[i].ByteCount);
    Put("}");
  }
  Put(table.Rows.empty() ? "],\n    \"files\": " : "\n    ],\n    \"files\": ");
  PutNumber(table.FileTotal);
  Put(", \"bytes\": ");
  PutNumber(table.ByteTotal);
  Put("\n  }\n}\n");
}

void JsonSink::End() {
  if (!statistics_) Put(firstArea_ ? "],\n  \"statistics\": null\n}\n" : "\n  ],\n  \"statistics\": null\n}\n");
  writer_.Flush();
}

}  // namespace listing
