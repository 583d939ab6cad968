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
  AppendHtmlText(title_, start.Options.Title.Empty() ? std::string_view("File list") : start.Options.Title.View());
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
  NewFile file{std::string(entry.IsoUploadDate), seen_++, std::string()};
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
  // Every entry has a link or its content: the file's download, else its
  // row on the page, found by its name; without a page the description is
  // the content.
  const bool download = !fileUrl_.Empty() && !entry.Offline;
  if (download || !settings_.PageLink.empty()) {
    xml += "<link rel=\"alternate\" ";
    if (download) {
      xml += "href=\"";
      AppendXmlHostText(xml, fileUrl_.Of(entry.FileName));
    } else {
      xml += "type=\"text/html\" href=\"";
      AppendXmlHostText(xml, Linked(settings_.PageLink) + "#q=");
      AppendUrlPiece(xml, entry.FileName);
    }
    xml += "\"/>\n";
  }
  if (!entry.Uploader.Empty()) {
    xml += "<author><name>";
    AppendHtmlText(xml, entry.Uploader);
    xml += "</name></author>\n";
  }
  xml += "<category term=\"";
  xml += areaId_;
  xml += "\" label=\"";
  xml += areaName_;
  xml += "\"/>\n<summary type=\"text\">";
  AppendHtmlText(xml, entry.Description.Paragraph());
  xml += "</summary>\n";
  if (!download && settings_.PageLink.empty()) {
    xml += "<content type=\"text\">";
    AppendHtmlText(xml, entry.Description.Paragraph());
    xml += "</content>\n";
  }
  xml += "</entry>\n";
  files_.push_back(std::move(file));
  // Only the newest are kept, so that a board of many new files costs the
  // feed no more memory than twice what it holds.
  if (settings_.MostEntries > 0 && files_.size() >= 2 * settings_.MostEntries) KeepNewest(settings_.MostEntries);
}

// Keeps the `count` newest files, newest first; files of one day in the
// order of the list, and those without a calendar date last.
void AtomSink::KeepNewest(std::size_t count) {
  std::sort(files_.begin(), files_.end(), [](const NewFile& a, const NewFile& b) {
    if (a.Date.empty() != b.Date.empty()) return b.Date.empty();
    if (a.Date != b.Date) return a.Date > b.Date;
    return a.Order < b.Order;
  });
  if (count > 0 && files_.size() > count) files_.resize(count);
}

// A link to a file of the feed's folder: under the public URL when there
// is one, else relative to the feed.
std::string AtomSink::Linked(const std::string& fileName) const {
  std::string link = shared_.PublicUrl;
  AppendFileLink(link, fileName);
  return link;
}

void AtomSink::AreaEnd(const AreaTotals&) {}

void AtomSink::Statistics(const StatisticsTable&) {}

void AtomSink::End() {
  KeepNewest(settings_.MostEntries);
  std::string head = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<feed xmlns=\"http://www.w3.org/2005/Atom\">\n<title>";
  head += title_;
  head += "</title>\n<subtitle>The files tagged new in the list</subtitle>\n<id>";
  AppendXmlHostText(head, settings_.Id);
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
  if (!shared_.PublicUrl.empty() && !settings_.FeedName.empty()) {
    head += "<link rel=\"self\" type=\"application/atom+xml\" href=\"";
    AppendXmlHostText(head, Linked(settings_.FeedName));
    head += "\"/>\n";
  }
  if (!settings_.PageLink.empty()) {
    head += "<link rel=\"alternate\" type=\"text/html\" href=\"";
    AppendXmlHostText(head, Linked(settings_.PageLink));
    head += "\"/>\n";
  }
  writer_.Put(head);
  for (const NewFile& file : files_) writer_.Put(file.Xml);
  writer_.Put("</feed>\n");
  writer_.Flush();
}

}  // namespace listing
