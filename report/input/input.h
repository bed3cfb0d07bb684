// One input of memscale-report: memscale's lines, or saved results, or a
// page that holds them, told apart by their first character and read with
// bounds on all. Includes runs/, machine/, measure/, saved/, page/ and text/.
#ifndef MEMSCALE_REPORT_INPUT_H
#define MEMSCALE_REPORT_INPUT_H

#include <cstdio>
#include <string>
#include <vector>

#include "machine/machine.h"
#include "measure/measure.h"
#include "runs/runs.h"
#include "saved/saved.h"

// Characters of a bad input line that a message shows: enough to recognise
// it, never a flood on the terminal.
constexpr size_t kEchoLimit = 80;

enum class InputKind {
  kNothing,  // no line that is not blank
  kLines,    // memscale's lines
  kSaved,    // saved results
  kComparison,  // a saved comparison: its sets
  kFleet,       // a saved fleet, for the fleet's reader
};

// Reads one input from in: memscale's lines, taken as they are read, so
// that a bad line stops the reading at once; or saved JSON, recognised by
// its first character that is not white space, '{', and read whole up to
// kMaxSavedBytes; or a page (page.h), by its '<', read whole up to
// kMaxPageBytes, of which only its saved results' block is read. Either may be UTF-8, with or without a byte-order mark,
// or UTF-16 of either byte order, with or without one, as Windows' tools
// write them. A last line cut off as it was written is left out, and the
// message says so, though the input is read. Appends the runs to *runs, and gives saved results'
// machine in *saved_machine and what was measured with them in
// *saved_measured. Returns false on bad input or a read error, with the
// lines of the message (outside text in them made printable); a message
// beside true is a warning.
// A saved comparison gives its sets in *sets where given (kComparison),
// and a saved fleet its text in *fleet where given (kFleet); each is
// refused where not.
bool ReadInputStream(FILE* in, const std::string& source, std::vector<Run>* runs, InputKind* kind,
                     Machine* saved_machine, Measured* saved_measured,
                     std::vector<std::string>* message, std::vector<Set>* sets = nullptr,
                     std::string* fleet = nullptr);

// A line that is not memscale's, or out of order, as the lines of a message.
std::vector<std::string> DescribeParseError(const ParseError& e);

#endif  // MEMSCALE_REPORT_INPUT_H
