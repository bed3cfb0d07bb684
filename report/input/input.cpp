// Reading one input: memscale's lines as a stream, or saved results whole,
// with bounds on both, so that no input takes memory or time without end.
#include "input/input.h"

#include <cerrno>
#include <cstring>

#include "page/page.h"
#include "saved/saved.h"
#include "text/text.h"

namespace {

// How the bytes of an input encode its text. memscale writes ASCII, which
// is UTF-8; Windows' tools add a byte-order mark to UTF-8, or write UTF-16
// (PowerShell 5's ">"), little or big endian, with or without a mark.
enum class Encoding { kUtf8, kUtf16Le, kUtf16Be };

// Code points that UTF-16 writes as two units.
constexpr unsigned kHighSurrogate = 0xd800;
constexpr unsigned kLowSurrogate = 0xdc00;
constexpr unsigned kPastSurrogates = 0xe000;
constexpr unsigned kSupplementary = 0x10000;
// What stands for a unit that encodes nothing (a lone surrogate, an odd byte).
constexpr unsigned kReplacement = 0xfffd;

// An input read as UTF-8 bytes, whichever of those encodings it is in.
struct Decoder {
  FILE* in;
  Encoding encoding = Encoding::kUtf8;
  std::string ahead{};  // bytes decoded or read ahead, given out from next on
  size_t next = 0;
};

void AppendUtf8(std::string* out, unsigned code) {
  if (code < 0x80) {
    out->push_back(static_cast<char>(code));
  } else if (code < 0x800) {
    out->push_back(static_cast<char>(0xc0 | (code >> 6)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else if (code < kSupplementary) {
    out->push_back(static_cast<char>(0xe0 | (code >> 12)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
  } else {
    out->push_back(static_cast<char>(0xf0 | (code >> 18)));
    out->push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3f)));
    out->push_back(static_cast<char>(0x80 | (code & 0x3f)));
  }
}

// One UTF-16 unit from its two bytes, in the decoder's byte order.
unsigned Unit(const Decoder& d, int first, int second) {
  return d.encoding == Encoding::kUtf16Le ? static_cast<unsigned>(first | (second << 8))
                                          : static_cast<unsigned>((first << 8) | second);
}

// The next unit of a UTF-16 input; false at its end. An odd byte at the end
// gives kReplacement.
bool NextUnit(Decoder* d, unsigned* unit) {
  const int first = getc(d->in);
  if (first == EOF) return false;
  const int second = getc(d->in);
  *unit = second == EOF ? kReplacement : Unit(*d, first, second);
  return true;
}

// Decodes the UTF-16 code point that begins with unit into d->ahead.
void DecodeFrom(Decoder* d, unsigned unit) {
  if (unit >= kHighSurrogate && unit < kLowSurrogate) {
    unsigned low = 0;
    if (!NextUnit(d, &low)) {
      AppendUtf8(&d->ahead, kReplacement);
    } else if (low >= kLowSurrogate && low < kPastSurrogates) {
      AppendUtf8(&d->ahead, kSupplementary + ((unit - kHighSurrogate) << 10) +
                                (low - kLowSurrogate));
    } else {
      AppendUtf8(&d->ahead, kReplacement);
      DecodeFrom(d, low);  // low begins a code point of its own
    }
  } else if (unit >= kLowSurrogate && unit < kPastSurrogates) {
    AppendUtf8(&d->ahead, kReplacement);
  } else {
    AppendUtf8(&d->ahead, unit);
  }
}

// Tells the encoding from the first bytes of the input and drops a
// byte-order mark. Without a mark, UTF-16 shows as a zero byte beside the
// first character: memscale's lines and JSON begin with an ASCII one, and
// text in UTF-8 holds no zero byte.
void Open(Decoder* d) {
  const int first = getc(d->in);
  if (first == EOF) return;
  const int second = getc(d->in);
  if (second == EOF) {
    d->ahead.push_back(static_cast<char>(first));
    return;
  }
  if (first == 0xff && second == 0xfe) {
    d->encoding = Encoding::kUtf16Le;
  } else if (first == 0xfe && second == 0xff) {
    d->encoding = Encoding::kUtf16Be;
  } else if (first != 0 && second == 0) {
    d->encoding = Encoding::kUtf16Le;
    DecodeFrom(d, Unit(*d, first, second));
  } else if (first == 0 && second != 0) {
    d->encoding = Encoding::kUtf16Be;
    DecodeFrom(d, Unit(*d, first, second));
  } else {
    d->ahead.push_back(static_cast<char>(first));
    d->ahead.push_back(static_cast<char>(second));
    if (first == 0xef && second == 0xbb) {
      const int third = getc(d->in);
      if (third == 0xbf) {
        d->ahead.clear();  // UTF-8's byte-order mark
      } else if (third != EOF) {
        d->ahead.push_back(static_cast<char>(third));
      }
    }
  }
}

// The next byte of the input as UTF-8, or EOF at its end or on a read
// error (ferror tells).
int NextByte(Decoder* d) {
  if (d->next == d->ahead.size() && d->encoding != Encoding::kUtf8) {
    d->ahead.clear();
    d->next = 0;
    unsigned unit = 0;
    if (NextUnit(d, &unit)) DecodeFrom(d, unit);
  }
  if (d->next < d->ahead.size()) return static_cast<unsigned char>(d->ahead[d->next++]);
  return getc(d->in);
}

// The next line of the input, without its '\n', into *line. At most limit
// bytes are kept and one more: *too_long says the line had more than limit,
// and the rest of it stays unread. *ended says the line had its '\n'.
// Returns false at the end of the input, or on a read error (ferror tells).
bool NextLine(Decoder* d, std::string* line, size_t limit, bool* too_long, bool* ended) {
  line->clear();
  *too_long = false;
  *ended = true;
  int c;
  while ((c = NextByte(d)) != EOF) {
    if (c == '\n') return true;
    line->push_back(static_cast<char>(c));
    if (line->size() > limit) {
      *too_long = true;
      return true;
    }
  }
  *ended = false;
  return !line->empty() && !ferror(d->in);
}

// The rest of the input appended to *content, up to limit bytes in all;
// *too_large says there was more. Returns false on a read error.
bool ReadRest(Decoder* d, std::string* content, size_t limit, bool* too_large) {
  *too_large = false;
  if (d->encoding != Encoding::kUtf8) {
    int c;
    while ((c = NextByte(d)) != EOF) {
      if (content->size() == limit) {
        *too_large = true;
        return true;
      }
      content->push_back(static_cast<char>(c));
    }
    return !ferror(d->in);
  }
  content->append(d->ahead, d->next, std::string::npos);
  d->next = d->ahead.size();
  char buffer[1 << 16];
  size_t got;
  while ((got = fread(buffer, 1, sizeof buffer, d->in)) > 0) {
    if (content->size() + got > limit) {
      *too_large = true;
      return true;
    }
    content->append(buffer, got);
  }
  return !ferror(d->in);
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
                     std::vector<std::string>* message, std::vector<Set>* sets,
                     std::string* fleet) {
  const auto read_failed = [&]() {
    *message = {Printable(source) + ": " + strerror(errno)};
    return false;
  };
  *kind = InputKind::kNothing;
  LineReader reader{runs, source};
  Decoder decoder{in};
  Open(&decoder);
  std::string line;
  bool too_long = false, ended = true;
  while (NextLine(&decoder, &line, kMaxLineBytes, &too_long, &ended)) {
    // A page holds its saved results in one block: they are read as the
    // JSON is, and nothing else of the page.
    const bool page = *kind == InputKind::kNothing && FirstNonBlank(line) == '<';
    if (page || (*kind == InputKind::kNothing && FirstNonBlank(line) == '{')) {
      *kind = InputKind::kSaved;
      std::string content = line + (too_long ? "" : "\n");
      bool too_large = false;
      const size_t limit = page ? kMaxPageBytes : kMaxSavedBytes;
      if (!ReadRest(&decoder, &content, limit, &too_large)) return read_failed();
      std::string why;
      std::vector<std::string> warnings;
      bool readable = !too_large;
      if (too_large) {
        why = std::string("larger than any ") + (page ? "page" : "saved results") + " (more than " +
              std::to_string(limit >> 20) + " MiB): not memscale-report's";
      }
      if (readable && page) {
        std::string json;
        readable = SavedJsonOfPage(content, &json, &why);
        content = std::move(json);
      }
      bool is_fleet = false;
      if (readable && ReadSavedResults(content, runs, saved_machine, saved_measured, &why,
                                       &warnings, sets, fleet != nullptr ? &is_fleet : nullptr)) {
        if (sets != nullptr && !sets->empty()) *kind = InputKind::kComparison;
        if (is_fleet) {
          *kind = InputKind::kFleet;
          *fleet = std::move(content);
        }
        message->clear();
        for (const std::string& warning : warnings) {
          message->push_back(Printable(source) + ": " + Printable(warning));
        }
        return true;
      }
      *message = {Printable(source) + ": " + Printable(why)};
      return false;
    }
    if (FirstNonBlank(line) != '\0') *kind = InputKind::kLines;
    ParseError error;
    if (!(ended ? TakeLine(&reader, line, &error) : TakeUnendedLine(&reader, line, &error))) {
      *message = DescribeParseError(error);
      return false;
    }
  }
  if (ferror(in)) return read_failed();
  if (reader.cut.line != 0) *message = DescribeParseError(reader.cut);
  return true;
}
