// The field toolkit every reader and writer of a saved document stands on
// (fields.cpp): each field written as the format has it, and read back
// with a type and a range, whatever lies outside them refused with the
// field named. saved/'s own types use it, and so does the saved fleet.
#ifndef MEMSCALE_REPORT_SAVED_FIELDS_H
#define MEMSCALE_REPORT_SAVED_FIELDS_H

#include <nlohmann/json.hpp>
#include <stdexcept>
#include <string>

#include "measure/rounds.h"

namespace saved {

using Json = nlohmann::ordered_json;

// Figures keep three decimals, as the table shows two.
constexpr double kDecimals = 1000;
// Bounds every reader holds a field to: far beyond any machine there is,
// and small enough that sums of them never overflow.
constexpr long long kMaxCpus = 1 << 20;
constexpr long long kMaxMemoryBytes = 1LL << 60;
constexpr long long kMaxGbps = 1000000;
constexpr double kMaxSeconds = 1e6;
// The most rounds a measurement holds: far more than any makes.
constexpr long long kMaxRounds = 1000;
// The longest time memscale can print: 10 digits.
constexpr long long kMaxRunMs = 9999999999LL;
// The most a probe of one thread may read: far beyond any memory's.
constexpr double kMostProbeGbps = 1e5;

// A field refused, named as the document's path to it: "machine.cpus".
class BadField : public std::runtime_error {
 public:
  BadField(const std::string& field, const std::string& why)
      : std::runtime_error(field + ": " + why) {}
};

// Writing: a figure of three decimals, null where not known; outside text
// as valid UTF-8, null when empty; a count, null unless above 0; a figure
// that is -1 where unknown, null then; a share of five decimals, null
// where below 0 (not told).
double Rounded(double value);
Json FigureOrNull(bool known, double value);
Json Text(const std::string& text);
Json Count(long long value);
Json Known(int value);
Json ShareOrNull(double share);
// A share of the CPU time as saved: to a thousandth of a per cent.
double SavedShare(double share);
// What ended a measurement's rounds made to decide, as saved: "asked",
// "clear", "budget", "most rounds"; read back, one of those.
const char* RoundsEndedName(RoundsEnded ended);
RoundsEnded RoundsEndedFromJson(const Json& v, const std::string& field);
// text with indent before each of its lines.
std::string Indented(const std::string& text, const std::string& indent);

// Reading: each refuses a field of the wrong type or out of its range with
// BadField. parent is the path of the object, key the member's name.
std::string Path(const std::string& parent, const char* key);
const Json& Member(const Json& object, const char* key, const std::string& parent);
long long Integer(const Json& v, const std::string& field, long long lowest, long long highest);
// A count that is null where unknown: 0 then.
long long CountOrNull(const Json& object, const char* key, const std::string& parent,
                      long long highest);
std::string Text(const Json& v, const std::string& field);
// Text of at most most bytes.
std::string Text(const Json& v, const std::string& field, size_t most);
// Text that is null where unknown: "" then.
std::string TextOrNull(const Json& object, const char* key, const std::string& parent);
// A list of least to most items of what kind: refused as "not a list of 1
// to 64 points" (of "at most" where least is 0).
const Json& ListOf(const Json& v, const std::string& field, size_t least, size_t most,
                   const char* what);
// A figure from 0 to highest.
double Number(const Json& v, const std::string& field, double highest);
bool Boolean(const Json& v, const std::string& field);
// An optional figure that is null where unknown: -1 then, and when absent.
int KnownOrAbsent(const Json& object, const char* key, const std::string& parent,
                  long long highest);
// Text that may be absent (saved before the field existed) or null.
std::string TextOrAbsent(const Json& object, const char* key, const std::string& parent);
// A date in UTC as ISO 8601 writes it, or null ("").
std::string DateOrNull(const Json& object, const char* key, const std::string& parent);
// A share of the CPU time from 0 to 1; -1 where null or absent (not told,
// or saved before it was counted).
double ShareOrAbsent(const Json& object, const char* key, const std::string& parent);

}  // namespace saved

#endif  // MEMSCALE_REPORT_SAVED_FIELDS_H
