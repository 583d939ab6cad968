#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "listing/CompanionSettings.h"
#include "listing/FileUrl.h"
#include "listing/ListWriter.h"
#include "listing/ListingSink.h"
#include "platform/Platform.h"

namespace listing {

/// Text that grows without being cleared first: room is reserved, written
/// and committed, as in the list's writer.
class TextBuffer {
 public:
  char* Reserve(std::size_t n) {
    if (capacity_ - size_ < n) Grow(n);
    return data_.get() + size_;
  }
  void Commit(const char* end) { size_ = static_cast<std::size_t>(end - data_.get()); }
  void append(const char* text, std::size_t n) {
    std::memcpy(Reserve(n), text, n);
    size_ += n;
  }
  TextBuffer& operator+=(std::string_view text) {
    append(text.data(), text.size());
    return *this;
  }
  TextBuffer& operator+=(char c) {
    *Reserve(1) = c;
    ++size_;
    return *this;
  }
  std::string_view View() const { return {data_.get(), size_}; }
  void Clear() { size_ = 0; }

 private:
  void Grow(std::size_t n);
  std::unique_ptr<char[]> data_;
  std::size_t size_ = 0;
  std::size_t capacity_ = 0;
};

/// The list as a web page in UTF-8 that works opened from disk or served
/// by any web server. The page holds the header, a search box, the table of
/// contents, the files and the statistics table. Its script draws only the
/// rows near the screen, from compact data: the names and descriptions as
/// one text that a search runs through at once. Without the script every
/// file is still there as a table row.
///
/// A small list is one page that needs no other file. A list of more than
/// `Settings::OnePageEntries` files keeps its data in a script file beside
/// the page (NAME-data.js for NAME.html) and its rows, for a browser
/// without scripts, in pages of about `PageEntries` files each
/// (NAME-1.html, ...), which the table of contents links to.
class HtmlSink : public ListingSink {
 public:
  /// What the page has of its own, beside what it shares with the JSON
  /// data and the feed.
  struct Settings {
    /// The sysop's own style sheet, linked after the page's own; empty for none.
    std::string StyleSheet;
    /// The file names of the list as text (the UTF-8 copy, else the list
    /// itself) and of the Atom feed, when they lie in the page's folder,
    /// for links to them; empty for none.
    std::string ListLink;
    std::string FeedLink;
    /// The page's own file name (files.html), from which the names of the
    /// further files are made.
    std::string PageName;
    /// The most files that the page holds itself, and the files per page
    /// without the script once it does not.
    std::size_t OnePageEntries = 5000;
    std::size_t PageEntries = 20000;
  };

  /// When a page of many files makes its further files: the data file at
  /// the first file after OnePageEntries files, a page of rows at the first
  /// file after each PageEntries more rows, and the last page of rows at
  /// the end. The page follows it, and so, from the same
  /// events, can whoever makes those files before the page needs them.
  class Split {
   public:
    explicit Split(const Settings& settings)
        : onePage_(settings.OnePageEntries), perPage_(settings.PageEntries) {}
    struct Step {
      bool Data = false;     ///< the data go to a file of their own now
      std::size_t Page = 0;  ///< this page of rows is written now; 0: none
    };
    /// Before a file.
    Step Before() {
      Step step;
      if (!split_ && entries_ >= onePage_) split_ = step.Data = true;
      if (split_ && rows_ >= perPage_) {
        step.Page = page_++;
        rows_ = 0;
      }
      return step;
    }
    /// A file, after Before.
    void Counted() {
      ++entries_;
      ++rows_;
    }
    /// The last page of rows, written at the end; 0 when there is none.
    std::size_t AtEnd() const { return split_ ? page_ : 0; }

   private:
    std::size_t onePage_, perPage_;
    bool split_ = false;
    std::size_t entries_ = 0, rows_ = 0, page_ = 1;
  };

  /// Gives the further files of the page, in the page's folder, by file
  /// name, as Split asks for them; each is written, guarded and put in
  /// place as the page is. A page given no maker (it goes to standard
  /// output) holds everything itself.
  class FileMaker {
   public:
    virtual ~FileMaker() = default;
    virtual platform::OutputFile* Make(const std::string& fileName) = 0;
  };

  HtmlSink(platform::OutputFile& out, const CompanionSettings& shared, Settings settings, FileMaker* maker = nullptr);
  ~HtmlSink() override;

  void Begin(const ListStart& start) override;
  void AreaBegin(const AreaHeading& area) override;
  void Entry(const ListedEntry& entry) override;
  void AreaEnd(const AreaTotals& totals) override;
  void Statistics(const StatisticsTable& table) override;
  void End() override;

  /// The names of the further files of a page named `pageName`.
  static std::string DataFileName(const std::string& pageName);
  static std::string PagesFileName(const std::string& pageName, std::size_t page);
  /// The number of the page whose file name is `fileName` among the pages
  /// of `pageName`, as PagesFileName makes them; 0 when it is none.
  static std::size_t PagesFileNumber(const std::string& pageName, std::string_view fileName);

 private:
  struct Area {
    std::int32_t Number = 0;
    std::string Html;  // the name as page text
    std::string Js;     // the name as a script string, with its quotes
    std::string DirJs;  // the .DIR name as a piece of a link, in a script string
    std::int64_t First = 0;  // the index of its first file
    std::int32_t Online = 0;
    std::int32_t Offline = 0;
    std::int64_t Bytes = 0;
    std::size_t Page = 0;  // the page without the script that it begins on, from 1
  };

  void PutPage(std::string_view text) { page_.Put(text); }
  /// Whether an area's section on a page without the script goes on from
  /// the page before, or on to the page after.
  enum class SectionStart : bool { Fresh, Continued };
  enum class SectionEnd : bool { Closed, ContinuesOnNextPage };
  /// Whether a page without the script is the last one.
  enum class RowsPage : bool { Further, Last };
  void OpenArea();
  void OpenSection(SectionStart start);
  void CloseSection(SectionEnd end);
  void FollowSplit();
  void StartSplit();
  void FlushRowsPage(RowsPage which);
  void WritePageTop(ListWriter& out, const std::string& title, const std::string& ownName) const;
  std::string Linked(const std::string& fileName) const;
  std::string DataTail() const;
  void WriteHeader();
  void WriteContents();
  void WriteFiles();
  std::string Footer() const;
  void WriteScripts(const std::string& dataTail);
  /// Looks a table's text up by a view of it, without a copy.
  struct TextHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view text) const noexcept { return std::hash<std::string_view>{}(text); }
  };
  using TextIndex = std::unordered_map<std::string, std::int32_t, TextHash, std::equal_to<>>;
  std::int32_t IndexOf(TextIndex& table, std::vector<std::string>& list, std::string_view text);

  CompanionSettings shared_;
  Settings settings_;
  FileMaker* maker_;
  Split splitPlan_;
  ListWriter page_;
  const ListOptions* options_ = nullptr;  ///< the run's, from Begin
  std::vector<std::string> headerLines_;
  FileUrl fileUrl_;
  std::string titleHtml_;

  std::vector<Area> areas_;
  bool sectionOpen_ = false;  // the current area's section is on the page being filled
  std::int64_t entries_ = 0;

  // The compact data: one line per file, and a flag character per file.
  TextBuffer dataText_;  // while the page holds everything
  std::unique_ptr<ListWriter> data_;  // once the data have a file of their own
  std::string flags_;
  std::string namePieces_;  // "index":"link piece" of the names with control bytes
  std::size_t chunkBytes_ = 0;
  TextIndex dateIndex_, uploaderIndex_;
  std::vector<std::string> dates_, uploaders_;
  std::string lastDate_;
  std::int32_t lastDateIndex_ = 0;

  // The rows for a browser without the script: the current page's markup.
  TextBuffer rows_;
  std::size_t rowsEntries_ = 0;
  std::size_t rowsPage_ = 1;   // the number of the page being filled
  bool split_ = false;         // rows and data are in files of their own
  std::string statistics_;
  TextBuffer line_;
};

/// `cp437` as HTML text in UTF-8: <, >, & and " as references, and the
/// control bytes as the symbols a DOS screen shows for them.
void AppendHtmlText(std::string& out, std::string_view cp437);

}  // namespace listing
