// Text: outside text made safe to show, and the few wordings every part of
// the report shares (sizes, CPU counts). Includes nothing of the report's.
#ifndef MEMSCALE_REPORT_TEXT_H
#define MEMSCALE_REPORT_TEXT_H

#include <cstddef>
#include <string>
#include <vector>

// text for a message: control characters (C0 and C1), backslashes and bytes
// that are not valid UTF-8 escaped (\x1b, \\), and characters that show
// nothing or turn the text's direction (\ufeff, \u202e), cut after limit characters with
// "..." (U+2026) where it was cut.
std::string Printable(const std::string& text, size_t limit = static_cast<size_t>(-1));
// text cut after limit characters (a byte that is not valid UTF-8 counts as
// one) with "..." (U+2026) where it was cut; unchanged when it is shorter.
std::string Shortened(const std::string& text, size_t limit);
// text with every byte that is not part of valid UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& text);

// text as a gnuplot data field, inside the double quotes the caller puts
// around it, shown as given: gnuplot reads backslash escapes there, so a
// backslash is doubled and a quote, which would end the field, goes as the
// octal escape \042; control characters (a line break would end the data
// line) show as the text \xNN, and characters that show nothing or turn the
// text's direction as \uNNNN, as in messages. Outside text reaches a chart
// only this way, as data, never as part of its script.
std::string DataLabel(const std::string& text);

// Whether this program's own marks are written as ASCII: where the
// system's locale does not take UTF-8, the ellipsis that shows where text
// was cut is "..." (U+2026 at first). Outside text keeps its bytes, shown
// as Printable says.
void SetAsciiMarks(bool ascii);

// Whether text ends in tail, letters compared without case; tail in lower case.
bool EndsWithIgnoringCase(const std::string& text, const std::string& tail);

// A working set for people: "1.4 MiB", "40 MiB".
std::string SizeText(long long bytes);
// The same, but below 1 MiB in whole KiB: "16 KiB", "1.4 MiB".
std::string SmallSizeText(long long bytes);
// A memory's size: "32 GiB" where whole, else as a working set.
std::string MemoryText(long long bytes);
// A cache or page size as systems state them: "8 MiB", or "512 KiB" where
// not a whole number of MiB.
std::string WholeSizeText(long long bytes);
// value as printf's format of one double prints it: "12.50" for "%.2f".
std::string NumberText(const char* format, double value);
// "1 logical CPU", "2 logical CPUs".
std::string LogicalCpus(int n);
// "12.3 GB/s"; "85.0 ns".
std::string GbpsText(double gbps);
std::string NsText(double ns);
// "1 thread", "2 threads"; "1 load thread", "2 load threads".
std::string ThreadCount(int n);
std::string LoadThreadCount(int n);

// A command prefix split into words (words.cpp): blanks separate words,
// single quotes keep everything up to the next one, double quotes the same
// but for \" and \\, a backslash elsewhere keeps the next character; no
// other character is special. False, with *error, for a quote not closed.
bool SplitWords(const std::string& text, std::vector<std::string>* words, std::string* error);

#endif  // MEMSCALE_REPORT_TEXT_H
