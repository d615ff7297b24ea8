// The manual pages: each renders through man without a warning, and
// kvconvert's page documents every option its --help lists.
#include "tests/support/program_run.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <regex>
#include <string>

namespace {

const std::string kManPages = KV_MAN_PAGES;

TEST(ManPages, RenderWithoutWarnings) {
  for (const char* page : {"kvconvert.1", "kelvaro-video-converter.1"}) {
    // As lintian renders them: groff's warnings on, a fixed width.
    testsupport::TProgramRun run("/usr/bin/man", {"--warnings", "-E", "UTF-8", "-l", "-Tutf8", "-Z",
                                                  kManPages + "/" + page},
                                 {{"LC_ALL", "C.UTF-8"}, {"MANROFFSEQ", ""}, {"MANWIDTH", "80"}});
    EXPECT_EQ(run.Finish(), 0) << page << run.Err;
    EXPECT_EQ(run.Err, "") << page;
    EXPECT_NE(run.Out, "") << page;
  }
}

TEST(ManPages, KvConvertPageDocumentsEveryOptionOfItsHelp) {
  testsupport::TProgramRun help(KV_CONVERT_PROGRAM, {"--help"});
  ASSERT_EQ(help.Finish(), 0) << help.Err;
  // In the page's source a dash is written "\-".
  std::string page = testsupport::ReadWholeFile(kManPages + "/kvconvert.1");
  for (std::size_t at; (at = page.find("\\-")) != std::string::npos;)
    page.replace(at, 2, "-");

  const std::regex option(R"(^  (-\w, )?(--[a-z-]+))",
                          std::regex::ECMAScript | std::regex::multiline);
  const std::string& out = help.Out;
  int options = 0;
  for (std::sregex_iterator match(out.begin(), out.end(), option), end;
       match != end; ++match, ++options)
    EXPECT_NE(page.find((*match)[2].str()), std::string::npos)
        << (*match)[2] << " of kvconvert --help is missing from data/man/kvconvert.1";
  EXPECT_GT(options, 20) << help.Out;
}

} // namespace
