// Outside text (lines of input, file names) made safe to show: in a message
// on a terminal, and in JSON, which must be valid UTF-8; and the wordings
// of sizes and counts that the notes share.
#include <cctype>
#include <cstdio>

#include "text/text.h"

namespace {

// Bytes in a MiB.
constexpr double kMiB = 1024.0 * 1024.0;

// What stands where a message cuts a line short: U+2026, or three dots
// where the locale takes ASCII only.
const char kEllipsis[] = "\xe2\x80\xa6";
const char kAsciiEllipsis[] = "...";
bool ascii_marks = false;

const char* Ellipsis() { return ascii_marks ? kAsciiEllipsis : kEllipsis; }
// What stands in JSON for a byte that is not part of valid UTF-8.
const char kReplacement[] = "\xef\xbf\xbd";  // U+FFFD

// Bytes of text the first byte of a UTF-8 sequence announces, by its high bits.
constexpr unsigned char kTwoByteLead = 0xc2;  // 0xc0 and 0xc1 would be overlong
constexpr unsigned char kThreeByteLead = 0xe0;
constexpr unsigned char kFourByteLead = 0xf0;
constexpr unsigned char kPastLastLead = 0xf5;  // above U+10FFFF

bool Continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// C1 control characters, U+0080 to U+009F, are 0xc2 0x80 to 0xc2 0x9f in
// UTF-8; some terminals take U+009B as the start of an escape sequence.
bool IsC1Control(const std::string& text, size_t at, size_t length) {
  return length == 2 && static_cast<unsigned char>(text[at]) == 0xc2 &&
         static_cast<unsigned char>(text[at + 1]) < 0xa0;
}

// The length of the valid UTF-8 sequence that starts text[at], or 0 when the
// byte there does not start one (a stray continuation byte, an overlong form,
// a surrogate, a value above U+10FFFF, or a sequence cut short).
size_t SequenceLength(const std::string& text, size_t at) {
  const unsigned char c = static_cast<unsigned char>(text[at]);
  if (c < 0x80) return 1;
  size_t length;
  if (c < kTwoByteLead) return 0;
  if (c < kThreeByteLead) {
    length = 2;
  } else if (c < kFourByteLead) {
    length = 3;
  } else if (c < kPastLastLead) {
    length = 4;
  } else {
    return 0;
  }
  if (at + length > text.size()) return 0;
  for (size_t i = 1; i < length; ++i) {
    if (!Continuation(static_cast<unsigned char>(text[at + i]))) return 0;
  }
  const unsigned char second = static_cast<unsigned char>(text[at + 1]);
  if (c == 0xe0 && second < 0xa0) return 0;   // overlong three-byte form
  if (c == 0xed && second >= 0xa0) return 0;  // UTF-16 surrogates
  if (c == 0xf0 && second < 0x90) return 0;   // overlong four-byte form
  if (c == 0xf4 && second >= 0x90) return 0;  // above U+10FFFF
  return length;
}

// The code point of the valid UTF-8 sequence of length bytes at text[at].
unsigned CodePoint(const std::string& text, size_t at, size_t length) {
  static const unsigned kLeadBits[] = {0, 0x7f, 0x1f, 0x0f, 0x07};
  unsigned code = static_cast<unsigned char>(text[at]) & kLeadBits[length];
  for (size_t i = 1; i < length; ++i) {
    code = (code << 6) | (static_cast<unsigned char>(text[at + i]) & 0x3f);
  }
  return code;
}

// Characters that show nothing, or turn the text around them, on a terminal:
// a line holding one looks like another line. The byte-order mark (U+FEFF)
// that Windows' editors put first; zero-width spaces and joiners; the marks
// and embeddings that set the direction of text; the word joiner and the
// invisible operators; and the line and paragraph separators.
bool IsInvisible(unsigned code) {
  return code == 0xfeff || (code >= 0x200b && code <= 0x200f) ||
         (code >= 0x2028 && code <= 0x202e) || (code >= 0x2060 && code <= 0x2064) ||
         (code >= 0x2066 && code <= 0x2069);
}

std::string EscapedCodePoint(unsigned code) {
  char buffer[12];
  snprintf(buffer, sizeof buffer, "\\u%04x", code);
  return buffer;
}

std::string Escaped(unsigned char c) {
  char buffer[8];
  snprintf(buffer, sizeof buffer, "\\x%02x", c);
  return buffer;
}

}  // namespace

std::string Printable(const std::string& text, size_t limit) {
  std::string out;
  size_t shown = 0;
  for (size_t at = 0; at < text.size();) {
    if (shown == limit) return out + Ellipsis();
    const unsigned char c = static_cast<unsigned char>(text[at]);
    const size_t length = SequenceLength(text, at);
    if (length == 0 || c < 0x20 || c == 0x7f) {
      out += Escaped(c);
      at += 1;
    } else if (IsC1Control(text, at, length)) {
      out += Escaped(c) + Escaped(static_cast<unsigned char>(text[at + 1]));
      at += length;
    } else if (IsInvisible(CodePoint(text, at, length))) {
      out += EscapedCodePoint(CodePoint(text, at, length));
      at += length;
    } else if (c == '\\') {
      out += "\\\\";  // so that an escape in the output always stands for a byte
      at += 1;
    } else {
      out.append(text, at, length);
      at += length;
    }
    ++shown;
  }
  return out;
}

std::string ValidUtf8(const std::string& text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    const size_t length = SequenceLength(text, at);
    if (length == 0) {
      out += kReplacement;
      at += 1;
    } else {
      out.append(text, at, length);
      at += length;
    }
  }
  return out;
}

std::string Shortened(const std::string& text, size_t limit) {
  size_t at = 0;
  for (size_t shown = 0; at < text.size(); ++shown) {
    if (shown == limit) return text.substr(0, at) + Ellipsis();
    const size_t length = SequenceLength(text, at);
    at += length == 0 ? 1 : length;
  }
  return text;
}

void SetAsciiMarks(bool ascii) { ascii_marks = ascii; }

bool EndsWithIgnoringCase(const std::string& text, const std::string& tail) {
  if (text.size() < tail.size()) return false;
  for (size_t i = 0; i < tail.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[text.size() - tail.size() + i]);
    if (std::tolower(c) != tail[i]) return false;
  }
  return true;
}

std::string SizeText(long long bytes) {
  const double mib = bytes / kMiB;
  char text[64];
  snprintf(text, sizeof text, mib < 10 ? "%.1f MiB" : "%.0f MiB", mib);
  return text;
}

std::string SmallSizeText(long long bytes) {
  if (bytes >= kMiB) return SizeText(bytes);
  return std::to_string(bytes / 1024) + " KiB";
}

std::string MemoryText(long long bytes) {
  constexpr long long kGiB = 1LL << 30;
  return bytes % kGiB == 0 ? std::to_string(bytes / kGiB) + " GiB" : SizeText(bytes);
}

std::string LogicalCpus(int n) {
  return std::to_string(n) + (n == 1 ? " logical CPU" : " logical CPUs");
}

std::string GbpsText(double gbps) { return NumberText("%.1f GB/s", gbps); }

std::string NsText(double ns) { return NumberText("%.1f ns", ns); }

std::string ThreadCount(int n) { return std::to_string(n) + (n == 1 ? " thread" : " threads"); }

std::string LoadThreadCount(int n) {
  return std::to_string(n) + (n == 1 ? " load thread" : " load threads");
}

std::string WholeSizeText(long long bytes) {
  constexpr long long kBytesPerMiB = 1024 * 1024;
  char text[32];
  if (bytes % kBytesPerMiB == 0) {
    snprintf(text, sizeof text, "%lld MiB", bytes / kBytesPerMiB);
  } else {
    snprintf(text, sizeof text, "%lld KiB", bytes / 1024);
  }
  return text;
}

std::string NumberText(const char* format, double value) {
  char text[64];
  snprintf(text, sizeof text, format, value);
  return text;
}

std::string DataLabel(const std::string& label) {
  std::string out;
  const std::string valid = ValidUtf8(label);
  for (size_t i = 0; i < valid.size(); ++i) {
    const unsigned char u = static_cast<unsigned char>(valid[i]);
    const bool c1 = u == 0xc2 && i + 1 < valid.size() &&
                    static_cast<unsigned char>(valid[i + 1]) < 0xa0;
    const size_t length = u >= 0x80 ? SequenceLength(valid, i) : 1;
    if (u < 0x20 || u == 0x7f || c1) {
      char escaped[16];
      if (c1) {
        snprintf(escaped, sizeof escaped, "\\\\xc2\\\\x%02x",
                 static_cast<unsigned char>(valid[++i]));
      } else {
        snprintf(escaped, sizeof escaped, "\\\\x%02x", u);
      }
      out += escaped;
    } else if (length > 1 && IsInvisible(CodePoint(valid, i, length))) {
      // A direction mark would turn the label around on the chart: shown as
      // its escape, as in messages, with gnuplot's backslash doubled.
      out += "\\" + EscapedCodePoint(CodePoint(valid, i, length));
      i += length - 1;
    } else if (u == '\\') {
      out += "\\\\";
    } else if (u == '"') {
      out += "\\042";
    } else {
      out += valid[i];
    }
  }
  return out;
}
