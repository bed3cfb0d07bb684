// The field toolkit of saved results: every field written as the format
// has it, and read back with a type and a range, whatever lies outside them
// refused with the field named.
#include <cmath>
#include <cstdlib>

#include "saved/types.h"
#include "text/text.h"

namespace saved {

double Rounded(double value) { return std::round(value * kDecimals) / kDecimals; }

Json FigureOrNull(bool known, double value) {
  if (!known) return nullptr;  // below the clock's resolution: no figure
  return Rounded(value);
}

// TextOrNull reverses this by reading null as "", so empty text survives a save and a read.
Json Text(const std::string& text) {
  if (text.empty()) return nullptr;
  return ValidUtf8(text);
}

// Zero and negative values both become null, which CountOrNull reads back as 0.
Json Count(long long value) {
  if (value <= 0) return nullptr;
  return value;
}

// Unlike in Count, 0 is a real value here and is kept; only a negative one means unknown, and
// KnownOrAbsent gives -1 for its null.
Json Known(int value) {
  if (value < 0) return nullptr;
  return value;
}

double SavedShare(double share) {
  // A thousandth of a per cent.
  constexpr double kShareDecimals = 1e5;
  return std::round(share * kShareDecimals) / kShareDecimals;
}

Json ShareOrNull(double share) {
  if (share < 0) return nullptr;
  return SavedShare(share);
}

// The indent follows every newline, so text that ends in one gets a trailing indent, and empty
// text gives the indent alone.
std::string Indented(const std::string& text, const std::string& indent) {
  std::string out = indent;
  out.reserve(text.size() + text.size() / 8);
  for (const char c : text) {
    out += c;
    if (c == '\n') out += indent;
  }
  return out;
}

std::string Path(const std::string& parent, const char* key) {
  return parent.empty() ? key : parent + "." + key;
}

// The result refers into object, so object must outlive it. A member that is present but null is
// returned, not refused; the OrNull readers rely on that.
const Json& Member(const Json& object, const char* key, const std::string& parent) {
  if (!object.is_object()) {
    throw BadField(parent.empty() ? "the document" : parent, "not an object");
  }
  const auto found = object.find(key);
  if (found == object.end()) throw BadField(Path(parent, key), "missing");
  return *found;
}

long long Integer(const Json& v, const std::string& field, long long lowest, long long highest) {
  // A number written with a fraction, even 1.0, is refused. The cut to 40 characters keeps a huge
  // value out of the message.
  if (!v.is_number_integer()) throw BadField(field, "not an integer: " + v.dump().substr(0, 40));
  // Above LLONG_MAX the library holds the value unsigned only.
  const bool fits = !v.is_number_unsigned() ||
                    v.get<unsigned long long>() <= static_cast<unsigned long long>(highest);
  // fits has to be tested first: 18446744073709551615 read as long long would turn into -1 and
  // could pass for a small value.
  if (!fits || v.get<long long>() < lowest || v.get<long long>() > highest) {
    throw BadField(field, v.dump() + " is out of range " + std::to_string(lowest) + ".." +
                              std::to_string(highest));
  }
  return v.get<long long>();
}

long long CountOrNull(const Json& object, const char* key, const std::string& parent,
                      long long highest) {
  const Json& v = Member(object, key, parent);
  // The range starts at 1, so a saved 0 is refused: null is the one way to write an unknown count.
  return v.is_null() ? 0 : Integer(v, Path(parent, key), 1, highest);
}

std::string Text(const Json& v, const std::string& field) {
  if (!v.is_string()) throw BadField(field, "not a string");
  return v.get<std::string>();
}

std::string Text(const Json& v, const std::string& field, size_t most) {
  // The type test comes first because get_ref throws the library's own error on a non-string; the
  // reference lets the size be checked before the text is copied.
  if (!v.is_string() || v.get_ref<const std::string&>().size() > most) {
    throw BadField(field, "not text of at most " + std::to_string(most) + " bytes");
  }
  return v.get<std::string>();
}

std::string TextOrNull(const Json& object, const char* key, const std::string& parent) {
  const Json& v = Member(object, key, parent);
  return v.is_null() ? "" : Text(v, Path(parent, key));
}

double Number(const Json& v, const std::string& field, double highest) {
  // Written as !(x >= 0) rather than x < 0 so that NaN, which fails every comparison, is refused
  // too.
  if (!v.is_number() || !(v.get<double>() >= 0) || v.get<double>() > highest) {
    throw BadField(field,
                   "not a number from 0 to " + std::to_string(static_cast<long long>(highest)));
  }
  return v.get<double>();
}

const Json& ListOf(const Json& v, const std::string& field, size_t least, size_t most,
                   const char* what) {
  if (!v.is_array() || v.size() < least || v.size() > most) {
    const std::string bound = least == 0 ? "at most " + std::to_string(most)
                                         : std::to_string(least) + " to " + std::to_string(most);
    // An empty what leaves out the space before it as well.
    throw BadField(field, "not a list of " + bound + (*what ? " " : "") + what);
  }
  return v;
}

bool Boolean(const Json& v, const std::string& field) {
  if (!v.is_boolean()) throw BadField(field, "not true or false");
  return v.get<bool>();
}

int KnownOrAbsent(const Json& object, const char* key, const std::string& parent,
                  long long highest) {
  // contains must come first: indexing a const object by a key it lacks is undefined. The result
  // is narrowed to int, so highest has to fit one.
  if (!object.contains(key) || object[key].is_null()) return -1;
  return static_cast<int>(Integer(object[key], Path(parent, key), 0, highest));
}

std::string TextOrAbsent(const Json& object, const char* key, const std::string& parent) {
  if (!object.contains(key)) return "";
  return TextOrNull(object, key, parent);
}

// A date as memscale-report writes them, ISO 8601 in UTC
// ("2026-12-14T06:40:00Z"), or null; anything else is refused.
std::string DateOrNull(const Json& object, const char* key, const std::string& parent) {
  const std::string date = TextOrNull(object, key, parent);
  if (date.empty()) return date;
  // Every character by its place: digits but for the separators.
  const std::string shape = "dddd-dd-ddTdd:dd:ddZ";
  bool fits = date.size() == shape.size();
  // A wrong length leaves fits false and the loop never starts, so date is not indexed past its
  // end.
  for (size_t i = 0; fits && i < shape.size(); ++i) {
    fits = shape[i] == 'd' ? date[i] >= '0' && date[i] <= '9' : date[i] == shape[i];
  }
  // Reads the two digits at a place in the shape: 5 month, 8 day, 11 hour, 14 minute, 17 second.
  const auto field = [&date](size_t at) { return std::atoi(date.substr(at, 2).c_str()); };
  // fits guards the calls after it, since substr throws when it starts beyond the end of a short
  // text. Second 60 is let through, as a leap second has it.
  if (!fits || field(5) < 1 || field(5) > 12 || field(8) < 1 || field(8) > 31 ||
      field(11) > 23 || field(14) > 59 || field(17) > 60) {
    throw BadField(Path(parent, key), "not a date in UTC as ISO 8601 writes it: "
                                      "\"2026-12-14T06:40:00Z\"");
  }
  return date;
}

double ShareOrAbsent(const Json& object, const char* key, const std::string& parent) {
  if (!object.contains(key) || object[key].is_null()) return -1;
  // With 1 as the highest, a share read here lies in 0 to 1 and cannot be confused with the -1 for
  // unknown.
  return Number(object[key], Path(parent, key), 1);
}

const char* RoundsEndedName(RoundsEnded ended) {
  switch (ended) {
    case RoundsEnded::kClear:
      return "clear";
    case RoundsEnded::kBudget:
      return "budget";
    case RoundsEnded::kMostRounds:
      return "most rounds";
    case RoundsEnded::kAsked:
      // Leaves the switch for the return below, which also gives every path a value.
      break;
  }
  return "asked";
}

RoundsEnded RoundsEndedFromJson(const Json& v, const std::string& field) {
  const std::string ended = Text(v, field);
  // Matches against the writer's own names, so the two directions agree; a new enumerator must be
  // added to this list to be readable.
  for (RoundsEnded e : {RoundsEnded::kAsked, RoundsEnded::kClear, RoundsEnded::kBudget,
                        RoundsEnded::kMostRounds}) {
    if (ended == RoundsEndedName(e)) return e;
  }
  throw BadField(field, "not what ended a measurement's rounds");
}

}  // namespace saved

double SavedFigure(double value) { return saved::Rounded(value); }
