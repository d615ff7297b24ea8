// kvconvert's bash completion, run through bash as the shell runs it: the
// words of a command line in, the offers out. Its formats, boxes and items
// come from the program built beside the tests.
#include "tests/support/program_run.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

namespace {

// Sources bash-completion and the script, hands it the line as bash does
// (the words split at blanks and at "=" and ":", which bash keeps as words
// of their own) and prints one offer a line.
constexpr char kDriver[] = R"(
source /usr/share/bash-completion/bash_completion || exit 3
source "$1" || exit 4
COMP_LINE=$2
shift 2
COMP_WORDS=("$@")
COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
COMP_POINT=${#COMP_LINE}
_kvconvert "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
printf '%s\n' "${COMPREPLY[@]}"
)";

std::vector<std::string> BashWords(const std::string& line) {
  std::vector<std::string> words = {""};
  for (char c : line) {
    if (c == ' ') {
      if (!words.back().empty())
        words.emplace_back();
    } else if (c == '=' || c == ':') {
      if (!words.back().empty())
        words.emplace_back();
      words.back() = c;
      words.emplace_back();
    } else {
      words.back() += c;
    }
  }
  // The word under the cursor is the break itself when the line ends on one.
  if (words.size() > 1 && words.back().empty() && !line.ends_with(' '))
    words.pop_back();
  return words;
}

std::vector<std::string> Offers(const std::string& typedAfterProgram) {
  const std::string line = std::string(KV_CONVERT_PROGRAM) + " " + typedAfterProgram;
  std::vector<std::string> arguments = {"-c", kDriver, "driver", KV_COMPLETION_SCRIPT, line};
  for (const std::string& word : BashWords(line))
    arguments.push_back(word);
  testsupport::TProgramRun run("/bin/bash", arguments);
  EXPECT_EQ(run.Finish(), 0) << run.Err;
  std::vector<std::string> offers;
  std::istringstream in(run.Out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty())
      offers.push_back(line);
  return offers;
}

TEST(KvConvertCompletion, OffersFormatsBoxesAndItemsOfTheCatalogue) {
  using Words = std::vector<std::string>;
  const struct {
    std::string Typed;
    Words Offered;
  } cases[] = {
      {"-f m", {"mkv", "mov", "mp4", "m1v", "m2v", "mp2", "mp3", "mpeg"}},
      {"--format ot", {"other"}},
      {"--pri", {"--priority"}},
      {"--priority lo", {"lowest", "lower"}},
      {"-f avi --set aviVideo", {"aviVideoBitRate=", "aviVideoEncoder="}},
      {"-f avi --set aviVideoEncoder=X", {"Xvid", "X264"}},
      {"-f DVD --norm ", {"Auto", "PAL", "NTSC"}},
      {"-f other --set ", {"devNorm="}},
      {"-f mp4 --set ", {}},
      {"-f vcd --norm NT", {"NTSC"}},
      {"-f avi --aspect 16:", {"9"}},
      {"-f ipod --ipod-item MPEG4", {"MPEG4\\ QVGA/768kbps"}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Offers(c.Typed), c.Offered) << "kvconvert " << c.Typed;
}

} // namespace
