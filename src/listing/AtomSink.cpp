#include "listing/AtomSink.h"

#include <algorithm>
#include <utility>

#include "listing/HtmlSink.h"

namespace listing {

namespace {

// Host text (a link, a timestamp) in an XML attribute or element: in
// UTF-8 already, so only the markup characters need a reference.
void AppendXmlHostText(std::string& out, std::string_view utf8) {
  for (const char c : utf8) {
    if (c == '&') out += "&amp;";
    else if (c == '<') out += "&lt;";
    else if (c == '>') out += "&gt;";
    else if (c == '"') out += "&quot;";
    else if (static_cast<unsigned char>(c) >= 0x20 || c == '\t') out += c;
  }
}

}  // namespace

AtomSink::AtomSink(platform::OutputFile& out, const CompanionSettings& shared, Settings settings)
    : writer_(out), shared_(shared), settings_(std::move(settings)), fileUrl_(shared_.FileUrl) {}

void AtomSink::Begin(const ListStart& start) {
  // The board names itself only in the list's title.
  titleText_ = start.Options.Title.Empty() ? std::string("File list") : std::string(start.Options.Title.View());
  AppendHtmlText(title_, titleText_);
}

void AtomSink::AreaBegin(const AreaHeading& area) {
  areaName_.clear();
  AppendHtmlText(areaName_, area.Name);
  areaId_.clear();
  AppendUrlPiece(areaId_, area.FileName);
  fileUrl_.Area(area.FileName);
}

void AtomSink::Entry(const ListedEntry& entry) {
  if (!entry.IsNew) return;
  NewFile file{std::string(entry.IsoUploadDate), std::string()};
  std::string& xml = file.Xml;
  xml += "<entry>\n<title>";
  AppendHtmlText(xml, entry.FileName);
  xml += "</title>\n<id>urn:quorvane:file:";
  xml += areaId_;
  xml += '/';
  AppendUrlPiece(xml, entry.FileName);
  xml += "</id>\n<updated>";
  // A stored date that is no calendar date counts as made with the feed.
  if (file.Date.empty()) {
    AppendXmlHostText(xml, shared_.Generated);
  } else {
    xml += file.Date;
    xml += "T00:00:00Z";
  }
  xml += "</updated>\n";
  if (!fileUrl_.Empty() && !entry.Offline) {
    xml += "<link rel=\"alternate\" href=\"";
    AppendXmlHostText(xml, fileUrl_.Of(entry.FileName));
    xml += "\"/>\n";
  }
  if (!entry.Uploader.empty()) {
    xml += "<author><name>";
    AppendHtmlText(xml, entry.Uploader);
    xml += "</name></author>\n";
  }
  xml += "<category term=\"";
  xml += areaId_;
  xml += "\" label=\"";
  xml += areaName_;
  xml += "\"/>\n<summary type=\"text\">";
  if (entry.Description != nullptr) AppendHtmlText(xml, entry.Description->Paragraph());
  xml += "</summary>\n</entry>\n";
  files_.push_back(std::move(file));
}

void AtomSink::AreaEnd(const AreaTotals&) {}

void AtomSink::Statistics(const StatisticsTable&) {}

void AtomSink::End() {
  // Newest first; files of one day in the order of the list, and those
  // without a calendar date last.
  std::stable_sort(files_.begin(), files_.end(), [](const NewFile& a, const NewFile& b) {
    if (a.Date.empty() || b.Date.empty()) return !a.Date.empty() && b.Date.empty();
    return a.Date > b.Date;
  });
  std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<title>";
  head += title_;
  head += "</title>\n<subtitle>The files tagged new in the list</subtitle>\n<id>urn:quorvane:feed:";
  AppendUrlPiece(head, titleText_);
  head += "</id>\n<updated>";
  AppendXmlHostText(head, shared_.Generated);
  head += "</updated>\n<author><name>";
  head += title_;
  head += "</name></author>\n";
  if (!shared_.Generator.empty()) {
    head += "<generator>";
    AppendXmlHostText(head, shared_.Generator);
    head += "</generator>\n";
  }
  if (!settings_.PageLink.empty()) {
    head += "<link rel=\"alternate\" type=\"text/html\" href=\"";
    AppendFileLink(head, settings_.PageLink);
    head += "\"/>\n";
  }
  writer_.Put(head);
  for (const NewFile& file : files_) writer_.Put(file.Xml);
  writer_.Put("</feed>\n");
  writer_.Flush();
}

}  // namespace listing
