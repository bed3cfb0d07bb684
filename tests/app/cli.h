// What the tests of memscale-report's modes share (tests/app/*_test.cpp):
// the fixtures, files and folders in this test process's own folder, the
// charts' formats, and a case of a command line with what it must print.
#ifndef MEMSCALE_TESTS_APP_CLI_H
#define MEMSCALE_TESTS_APP_CLI_H

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "run_program.h"

namespace fs = std::filesystem;

inline const std::string kFixtures = FIXTURES_DIR;

inline std::string Fixture(const char* name) { return kFixtures + "/" + name; }

// A file holding text, in this process's folder.
inline std::string TextFile(const std::string& name, const std::string& text) {
  const std::string path = ScratchDir() + "/" + name;
  FILE* f = fopen(path.c_str(), "wb");
  if (f == nullptr || fwrite(text.data(), 1, text.size(), f) != text.size() || fclose(f) != 0) {
    ADD_FAILURE() << "cannot write " << path;
  }
  return path;
}

// A new empty folder in this process's folder.
inline std::string Folder(const std::string& name) {
  const std::string path = ScratchDir() + "/" + name;
  fs::create_directories(path);
  return path;
}

// The names in a folder.
inline std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    names.insert(e.path().filename().string());
  }
  return names;
}

inline bool IsSvg(const std::string& data) {
  return data.rfind("<?xml", 0) == 0 && data.find("<svg") != std::string::npos &&
         data.find("</svg>") != std::string::npos;
}

inline bool IsPng(const std::string& data) {
  const std::string magic("\x89PNG\r\n\x1a\n", 8);
  return data.rfind(magic, 0) == 0 && data.size() > 20 &&
         data.compare(data.size() - 8, 4, "IEND") == 0;
}

struct Case {
  const char* name;
  std::vector<std::string> args;
  std::string stdin_path;
  std::vector<std::string> env;
  int status;
  const char* out;  // regex searched for in standard output ("" : no check)
  const char* err;  // regex searched for in standard error ("" : must be empty)
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// memscale's eight lines of one run, as a stand-in prints them.
inline constexpr char kEightLines[] =
    "printf 'NumThread=1\\t98\\t\\nNumThread=2\\t105\\t\\nNumThread=3\\t180\\t\\n"
    "NumThread=4\\t300\\t\\nNumThread=5\\t380\\t\\nNumThread=6\\t440\\t\\n"
    "NumThread=7\\t560\\t\\nNumThread=8\\t640\\t\\n'\n";

inline std::string Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Runs the case's command line and holds its status and output to it
// (cli.cpp).
void CheckCase(const Case& c);

// Holds a document memscale-report wrote to the JSON Schema of its format
// in docs/formats, with a real validator (python3-jsonschema; cli.cpp).
void ExpectValidAgainstItsSchema(const std::string& document);

#endif  // MEMSCALE_TESTS_APP_CLI_H
