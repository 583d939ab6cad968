// The outputs of a run as one transaction: made, made ready, put in place
// in the promised order, each failure a value that says what was replaced.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "FakePlatform.h"
#include "app/Outputs.h"
#include "support/IoFailure.h"

namespace app {
namespace {

// A host whose outputs tell the steps they take, and one of which fails at
// a chosen step.
class StepHost : public testing_support::FakePlatform {
 public:
  std::vector<std::string> Steps;
  std::string FailingStep;  ///< "ready NAME" or "finish NAME"

  std::string Unwritable;  ///< an output refused as one this user may not write

  platform::CreateResult CreateOutput(std::string_view name, const platform::ProtectedFiles&) override {
    if (name == Unwritable) return {nullptr, EACCES, std::string(name) + ": the file is root's"};
    return {std::make_unique<StepOutput>(*this, std::string(name)), 0, {}};
  }
  std::optional<std::string> OutputStart(std::string_view name, std::size_t) override {
    const auto it = Files.find(std::string(name));
    if (it == Files.end()) return std::nullopt;
    return it->second;
  }
  int RemoveOutput(std::string_view name) override {
    Steps.push_back("remove " + std::string(name));
    return 0;
  }

 private:
  class StepOutput : public platform::OutputFile {
   public:
    StepOutput(StepHost& host, std::string name) : host_(host), name_(std::move(name)) {}
    void Write(std::span<const char>) override {}
    platform::OutputProblem Ready() override { return Step("ready"); }
    platform::OutputProblem Finish() override { return Step("finish"); }

   private:
    platform::OutputProblem Step(const std::string& what) {
      const std::string step = what + " " + name_;
      host_.Steps.push_back(step);
      if (step == host_.FailingStep) return name_ + ": cannot " + what;
      return std::nullopt;
    }
    StepHost& host_;
    std::string name_;
  };
};

struct OneRun {
  StepHost Host;
  HostOptions Options;
  platform::ProtectedFiles Protect;
  std::string ListName = "FILES.TXT";

  OneRun() {
    Options.HtmlFile = "files.html";
    Options.Utf8File = "files.txt";
    Options.JsonFile = "files.json";
    // An earlier run's pages 2 and 3, made by this program, and a page of
    // that name that is the sysop's own.
    const std::string mark = "<!DOCTYPE html>\n<meta name=\"generator\" content=\"QUORVANE v2.10\">\n";
    Host.Files["files-2.html"] = mark;
    Host.Files["files-3.html"] = mark;
    Host.Files["files-4.html"] = "<!DOCTYPE html>\n<p>the sysop's own</p>\n";
  }
  // Makes the outputs and the page's first page, as a pass would.
  OutputReport MakeAndPass(RunOutputs& outputs) {
    OutputReport made = outputs.Make();
    if (!made.Failed) {
      outputs.MakeAhead("files-1.html");
      EXPECT_NE(nullptr, static_cast<listing::HtmlSink::FileMaker&>(outputs).Make("files-1.html"));
    }
    Host.Steps.clear();
    return made;
  }
};

TEST(OutputsTest, CommitPutsThePagesFilesThenTheCompanionsThenTheListInPlace) {
  OneRun run;
  RunOutputs outputs(run.Host, run.Options, run.Protect, run.ListName);
  ASSERT_FALSE(run.MakeAndPass(outputs).Failed);
  EXPECT_FALSE(outputs.Ready().Failed);
  const OutputReport placed = outputs.Commit();
  EXPECT_FALSE(placed.Failed);
  EXPECT_EQ(std::vector<std::string>{}, placed.Lines);
  // Every output is ready before any is in place; the earlier run's pages
  // beyond this run's go last, the sysop's own page stays.
  EXPECT_EQ((std::vector<std::string>{"ready FILES.TXT", "ready files-1.html", "ready files.html", "ready files.txt",
                                      "ready files.json", "finish files-1.html", "finish files.html", "finish files.txt",
                                      "finish files.json", "finish FILES.TXT", "remove files-2.html",
                                      "remove files-3.html"}),
            run.Host.Steps);
}

TEST(OutputsTest, EachFailureIsAValueThatSaysWhatWasReplaced) {
  struct Case {
    std::string failing;
    std::vector<std::string> lines;
    std::string lastStep;
  };
  const Case cases[] = {
      {"ready files.txt", {"files.txt: cannot ready"}, "ready files.txt"},
      {"finish files-1.html",
       {"files-1.html: cannot finish",
        "the web page's file files-1.html cannot be put in place; the earlier one stays as it was"},
       "finish files-1.html"},
      {"finish files.html",
       {"files.html: cannot finish",
        "the web page files.html cannot be put in place; nothing was replaced"},
       "finish files.html"},
      {"finish files.json",
       {"files.json: cannot finish",
        "the JSON data files.json cannot be put in place; the web page, the UTF-8 copy replaced, the list not"},
       "finish files.json"},
      {"finish FILES.TXT",
       {"FILES.TXT: cannot finish", "the list cannot be put in place; its companions were replaced"},
       "finish FILES.TXT"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.failing);
    OneRun run;
    run.Host.FailingStep = c.failing;
    RunOutputs outputs(run.Host, run.Options, run.Protect, run.ListName);
    ASSERT_FALSE(run.MakeAndPass(outputs).Failed);
    OutputReport report = outputs.Ready();
    if (!report.Failed) report = outputs.Commit();
    EXPECT_TRUE(report.Failed);
    EXPECT_EQ(c.lines, report.Lines);
    // Nothing after the failing step, and no earlier page removed.
    ASSERT_FALSE(run.Host.Steps.empty());
    EXPECT_EQ(c.lastStep, run.Host.Steps.back());
  }
}

TEST(OutputsTest, AFurtherFileOfThePageThatMayNotBeWrittenIsSaidSo) {
  OneRun run;
  run.Host.Unwritable = "files-1.html";
  RunOutputs outputs(run.Host, run.Options, run.Protect, run.ListName);
  ASSERT_FALSE(outputs.Make().Failed);
  try {
    outputs.MakeAhead("files-1.html");
    ADD_FAILURE() << "the file was made";
  } catch (const support::IoFailure& failure) {
    EXPECT_EQ(2, failure.Code());
    EXPECT_EQ(std::strerror(EACCES), failure.Detail());
  }
  EXPECT_EQ("quorvane: files-1.html: the file is root's\n", run.Host.Errors);
}

TEST(OutputsTest, ACompanionThatWouldBeTheListIsRefusedBeforeAnythingIsMade) {
  OneRun run;
  run.Options.JsonFile = "FILES.TXT";
  RunOutputs outputs(run.Host, run.Options, run.Protect, run.ListName);
  const OutputReport made = outputs.Make();
  EXPECT_TRUE(made.Failed);
  EXPECT_EQ(std::vector<std::string>{"FILES.TXT: the JSON data would be the list file"}, made.Lines);
  EXPECT_EQ(std::vector<std::string>{}, run.Host.Steps);
}

}  // namespace
}  // namespace app
