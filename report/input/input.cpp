// Reading one input: memscale's lines as a stream, or saved results whole,
// with bounds on both, so that no input takes memory or time without end.
#include "input/input.h"

#include <cerrno>
#include <cstring>

#include "saved/saved.h"
#include "text/text.h"

namespace {

// The next line of in, without its '\n', into *line. At most limit bytes
// are kept and one more: *too_long says the line had more than limit, and
// the rest of it stays unread. Returns false at the end of the input, or on
// a read error (ferror tells).
bool NextLine(FILE* in, std::string* line, size_t limit, bool* too_long) {
  line->clear();
  *too_long = false;
  int c;
  while ((c = getc(in)) != EOF) {
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
    if (line->size() > limit) {
      *too_long = true;
      return true;
    }
  }
  return !line->empty() && !ferror(in);
}

// The rest of in appended to *content, up to limit bytes in all; *too_large
// says there was more. Returns false on a read error.
bool ReadRest(FILE* in, std::string* content, size_t limit, bool* too_large) {
  char buffer[1 << 16];
  size_t got;
  *too_large = false;
  while ((got = fread(buffer, 1, sizeof buffer, in)) > 0) {
    if (content->size() + got > limit) {
      *too_large = true;
      return true;
    }
    content->append(buffer, got);
  }
  return !ferror(in);
}

// The first character of text that is not blank, or '\0'.
char FirstNonBlank(const std::string& text) {
  const size_t first = text.find_first_not_of(" \t\r");
  return first == std::string::npos ? '\0' : text[first];
}

}  // namespace

std::vector<std::string> DescribeParseError(const ParseError& e) {
  std::vector<std::string> lines = {Printable(e.source) + ":" + std::to_string(e.line) + ": " +
                                    e.why + ": " + Printable(e.text, kEchoLimit)};
  if (!e.expected.empty()) lines.push_back(e.expected);
  return lines;
}

bool ReadInputStream(FILE* in, const std::string& source, std::vector<Run>* runs, InputKind* kind,
                     Machine* saved_machine, Measured* saved_measured,
                     std::vector<std::string>* message) {
  const auto read_failed = [&]() {
    *message = {Printable(source) + ": " + strerror(errno)};
    return false;
  };
  *kind = InputKind::kNothing;
  LineReader reader{runs, source};
  std::string line;
  bool too_long = false;
  while (NextLine(in, &line, kMaxLineBytes, &too_long)) {
    if (*kind == InputKind::kNothing && FirstNonBlank(line) == '{') {
      *kind = InputKind::kSaved;
      std::string content = line + (too_long ? "" : "\n");
      bool too_large = false;
      if (!ReadRest(in, &content, kMaxSavedBytes, &too_large)) return read_failed();
      std::string why;
      if (too_large) {
        why = "larger than any saved results (more than " + std::to_string(kMaxSavedBytes >> 20) +
              " MiB): not memscale-report's";
      } else if (ReadSavedResults(content, runs, saved_machine, saved_measured, &why)) {
        return true;
      }
      *message = {Printable(source) + ": " + Printable(why)};
      return false;
    }
    if (FirstNonBlank(line) != '\0') *kind = InputKind::kLines;
    ParseError error;
    if (!TakeLine(&reader, line, &error)) {
      *message = DescribeParseError(error);
      return false;
    }
  }
  if (ferror(in)) return read_failed();
  return true;
}
