// What the tests of the program's modes share, compiled once: a case of a
// command line run and held to what it must print.
#include "app/cli.h"

#include <regex>

void CheckCase(const Case& c) {
  const Result r = RunProgram(Launch{REPORT_BIN, c.args, c.env, c.stdin_path, Stdout::kCaptured});
  EXPECT_EQ(r.status, c.status) << r.err;
  if (*c.out) {
    EXPECT_TRUE(std::regex_search(r.out, std::regex(c.out))) << "standard output:\n" << r.out;
  }
  if (*c.err) {
    EXPECT_TRUE(std::regex_search(r.err, std::regex(c.err))) << "standard error:\n" << r.err;
  } else {
    EXPECT_EQ(r.err, "");
  }
}

void ExpectValidAgainstItsSchema(const std::string& document) {
  static int documents = 0;
  const std::string path = TextFile("document-" + std::to_string(++documents) + ".json", document);
  const Result r = RunProgram(Launch{PYTHON, {CHECK_SCHEMAS, FORMATS_DIR, path}, {}, "/dev/null"});
  EXPECT_EQ(r.status, 0) << r.out << r.err;
}
