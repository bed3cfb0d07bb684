// Outside text in messages and in JSON.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/memscale.h"
#include "judge/judge.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"
#include "report_notes.h"
#include "report_parts.h"

namespace {

// ---- outside text in messages and in JSON ----

struct TextCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold just
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  std::string text;
  // Counts characters of text and applies to the printable form alone; the JSON form is never cut.
  size_t limit;
  const char* printable;  // what a message shows
  // Each byte that belongs to no valid sequence becomes its own U+FFFD (ef bf bd), so the cut-off
  // pair e2 82 gives two of them, not one. Control characters stay as they are here.
  const char* utf8;       // what JSON carries
};

// Some literals are split, as in "\x9b" "2J", because a hex escape takes in every hex digit that
// follows: unsplit, the 2 would join the escape. Rejected sequences have the right shape but a
// forbidden value: c0 af would decode to 2f, a slash that needs one byte, and f4 90 80 80 to
// 110000, one past the last code point.
const TextCase kTextCases[] = {
    {"PlainText", "NumThread=1", 80, "NumThread=1", "NumThread=1"},
    {"ControlCharacters", "a\tb\x1b[2J\x7f", 80, "a\\x09b\\x1b[2J\\x7f", "a\tb\x1b[2J\x7f"},
    {"Backslash", "a\\x1b", 80, "a\\\\x1b", "a\\x1b"},
    {"ValidMultibyte", "\xc3\xbc\xe5\x9b\xb3\xf0\x9f\x98\x80", 80,
     "\xc3\xbc\xe5\x9b\xb3\xf0\x9f\x98\x80", "\xc3\xbc\xe5\x9b\xb3\xf0\x9f\x98\x80"},
    {"StrayContinuationByte", "a\x80z", 80, "a\\x80z", "a\xef\xbf\xbdz"},
    {"OverlongSlash", "\xc0\xaf", 80, "\\xc0\\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"OverlongThreeBytes", "\xe0\x80\xaf", 80, "\\xe0\\x80\\xaf",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"Surrogate", "\xed\xa0\x80", 80, "\\xed\\xa0\\x80", "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"AboveUnicode", "\xf4\x90\x80\x80", 80, "\\xf4\\x90\\x80\\x80",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"SequenceCutShort", "\xe2\x82", 80, "\\xe2\\x82", "\xef\xbf\xbd\xef\xbf\xbd"},
    // C1 controls: U+009B starts an escape sequence on some terminals.
    {"C1Controls", "a\xc2\x9b" "2J\xc2\x80", 80, "a\\xc2\\x9b2J\\xc2\\x80",
     "a\xc2\x9b" "2J\xc2\x80"},
    {"FirstCharacterAfterC1", "\xc2\x9f\xc2\xa0", 80, "\\xc2\\x9f\xc2\xa0", "\xc2\x9f\xc2\xa0"},
    // The edges of UTF-8: the last of each length, and the first beyond.
    {"LargestOfEachLength", "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", 80,
     "\\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf", "\x7f\xdf\xbf\xef\xbf\xbf\xf4\x8f\xbf\xbf"},
    {"LastBeforeTheSurrogates", "\xed\x9f\xbf", 80, "\xed\x9f\xbf", "\xed\x9f\xbf"},
    {"LeadBytesThatNeverStartOne", "\xf5\x80\x80\x80\xff", 80,
     "\\xf5\\x80\\x80\\x80\\xff",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"OverlongTwoBytes", "\xc1\xbf", 80, "\\xc1\\xbf", "\xef\xbf\xbd\xef\xbf\xbd"},
    {"OverlongFourBytes", "\xf0\x8f\xbf\xbf", 80, "\\xf0\\x8f\\xbf\\xbf",
     "\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"FourBytesCutShortAtTheEnd", "a\xf0\x9f\x98", 80, "a\\xf0\\x9f\\x98",
     "a\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd"},
    {"SequenceBrokenByAnAsciiByte", "\xe2\x82z", 80, "\\xe2\\x82z", "\xef\xbf\xbd\xef\xbf\xbdz"},
    // Characters that show nothing, or turn the line around, are named.
    {"ByteOrderMark", "\xef\xbb\xbfNumThread=1", 80, "\\ufeffNumThread=1",
     "\xef\xbb\xbfNumThread=1"},
    {"ZeroWidthSpace", "a\xe2\x80\x8b" "b", 80, "a\\u200bb", "a\xe2\x80\x8b" "b"},
    {"RightToLeftOverride", "a\xe2\x80\xae" "b", 80, "a\\u202eb", "a\xe2\x80\xae" "b"},
    {"PopDirectionalIsolate", "\xe2\x81\xa9", 80, "\\u2069", "\xe2\x81\xa9"},
    {"VisibleNeighbours", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0", 80,
     "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0", "\xe2\x80\x8a\xe2\x80\x90\xe2\x81\xb0"},
    {"CutAtTheLimit", "abcdef", 3, "abc\xe2\x80\xa6", "abcdef"},
    {"ExactlyAtTheLimit", "abc", 3, "abc", "abc"},
    {"LimitCountsCharactersNotBytes", "\xc3\xbc\xc3\xbc\xc3\xbc", 2, "\xc3\xbc\xc3\xbc\xe2\x80\xa6",
     "\xc3\xbc\xc3\xbc\xc3\xbc"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// TextCase. It makes a report show the row's name in place of the struct's contents.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }

// The plain TEST below shares this name but not this fixture; the parameterized tests run under
// the prefix Cases/.
class OutsideText : public ::testing::TestWithParam<TextCase> {};

TEST_P(OutsideText, IsShownEscapedAndCarriedAsValidUtf8) {
  const TextCase& c = GetParam();
  EXPECT_EQ(Printable(c.text, c.limit), c.printable);
  EXPECT_EQ(ValidUtf8(c.text), c.utf8);
}

// Machine fields in notes are cut as lines are, whole characters kept.
TEST(OutsideText, LongFieldsAreShortenedByCharacters) {
  EXPECT_EQ(Shortened("abc", 3), "abc");
  // The ellipsis comes on top of the limit: three characters are kept and a fourth is added.
  EXPECT_EQ(Shortened("abcd", 3), "abc\xe2\x80\xa6");
  EXPECT_EQ(Shortened("\xc3\xbc\xc3\xbc\xc3\xbc", 2), "\xc3\xbc\xc3\xbc\xe2\x80\xa6");
  // A byte that is not valid UTF-8 counts as one character and is copied unescaped, so the result
  // can itself be invalid UTF-8.
  EXPECT_EQ(Shortened("\xff\xfe\xfd", 2), "\xff\xfe\xe2\x80\xa6");
  Machine m;
  // 50 MiB, so a field that reached the description uncut would be unmistakable.
  m.cpu_model = std::string(50 << 20, 'x');
  m.os = std::string(1000, 'y');
  const std::string described = DescribeMachine(m, Measured{}, Detail::kFull);
  // Covers both fields: the 1000 bytes of os would break this bound on their own.
  EXPECT_LT(described.size(), 400u);
  // The search would also match the tail of a longer run of x, so it relies on the size bound
  // above to show that the field was cut.
  EXPECT_NE(described.find(std::string(80, 'x') + "\xe2\x80\xa6,"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideText, ::testing::ValuesIn(kTextCases),
                         [](const ::testing::TestParamInfo<TextCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace

namespace {

// A command prefix split into words: blanks separate, quotes keep, and no
// character a shell would act on does anything.
struct WordsCase {
  const char* name;
  const char* text;
  bool ok;
  // A row that is not ok needs at least one entry, since the test reads words[0] without checking.
  std::vector<std::string> words;  // or, where not ok, the error's start in words[0]
};

// Error positions count from 1 and point at the opening quote: in "taskset -c '0" eleven
// characters come before it, hence 12. A backslash escapes outside quotes and before a quote or
// backslash inside double quotes, but is an ordinary character inside single quotes.
const WordsCase kWords[] = {
    {"empty_is_memscale_alone", "", true, {}},
    {"blanks_only", "  \t ", true, {}},
    {"plain_words", "taskset -c 0", true, {"taskset", "-c", "0"}},
    {"runs_of_blanks", "  numactl   --interleave=all  ", true, {"numactl", "--interleave=all"}},
    {"single_quotes_keep_everything", "a 'b c\\d \"e\"'", true, {"a", "b c\\d \"e\""}},
    {"double_quotes_keep_blanks", "a \"b c\"", true, {"a", "b c"}},
    {"double_quotes_take_escaped_quote", "\"x\\\"y\\\\z\"", true, {"x\"y\\z"}},
    {"quotes_join_a_word", "pre'mid'\"post\"", true, {"premidpost"}},
    {"empty_quotes_are_a_word", "a '' b", true, {"a", "", "b"}},
    {"backslash_keeps_a_blank", "a\\ b", true, {"a b"}},
    {"shell_characters_are_characters", "$(rm -rf x); `y` | z > w & *",
     true, {"$(rm", "-rf", "x);", "`y`", "|", "z", ">", "w", "&", "*"}},
    {"single_quote_not_closed", "taskset -c '0", false,
     {"a single quote at character 12 is not closed"}},
    {"double_quote_not_closed", "\"a", false, {"a double quote at character 1 is not closed"}},
};

TEST(SplitWords, AsAPersonTypesThemWithNoShell) {
  for (const WordsCase& c : kWords) {
    // Fresh for each row, so words or an error left by one row cannot satisfy the next.
    std::vector<std::string> words;
    std::string error;
    // All rows share one test and a failed EXPECT does not stop the loop, so the name is streamed
    // to tell which row failed.
    EXPECT_EQ(SplitWords(c.text, &words, &error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(words, c.words) << c.name;
    } else {
      // The whole message is compared, so rewording it means changing the table too. What words
      // holds after a failure is not checked.
      EXPECT_EQ(error, c.words[0]) << c.name;
    }
  }
}

}  // namespace
