// What measure/ found short of what it asked for, and what it took its
// sizes from, as saved: each reason by its name, with its figures; read
// back, one of the names this program writes.
#include <string>

#include "saved/types.h"

namespace saved {

namespace {

// The most a system's error number is: beyond any errno or Win32 code.
constexpr long long kMostError = 0xffffffffLL;

// Pairs an enumerator with its spelling in saved results. One table of these serves both writing
// and reading, so changing a name here also stops results already saved under the old name from
// being read.
template <typename E>
struct Named {
  E value;
  const char* name;
};

const Named<WorkingSetBasis> kBases[] = {
    {WorkingSetBasis::kNothingTold, "nothing_told"},
    {WorkingSetBasis::kKnee, "knee"},
    {WorkingSetBasis::kKneeAboveReported, "knee_above_reported"},
    {WorkingSetBasis::kReported, "reported"},
    {WorkingSetBasis::kReportedAboveKnee, "reported_above_knee"},
};
const Named<NoHugePages> kNoHugePages[] = {
    {NoHugePages::kSmallerThanPage, "smaller_than_page"},
    {NoHugePages::kAdviceRefused, "advice_refused"},
    {NoHugePages::kNotTold, "not_told"},
    {NoHugePages::kThpNever, "thp_never"},
    {NoHugePages::kPartlyGranted, "partly_granted"},
    {NoHugePages::kNoneGranted, "none_granted"},
    {NoHugePages::kNoLargePages, "no_large_pages"},
    {NoHugePages::kNoLockPrivilege, "no_lock_privilege"},
    {NoHugePages::kLargePagesRefused, "large_pages_refused"},
    {NoHugePages::kNoMemory, "no_memory"},
};
// NotLoaded::kLoaded has no row, because it is saved as null and not by a name.
const Named<NotLoaded> kNotLoaded[] = {
    {NotLoaded::kOneCpu, "one_cpu"},
    {NotLoaded::kNoArray, "no_array"},
};
const Named<LeftOutKind> kLeftOut[] = {
    {LeftOutKind::kChainsFrom, "chains_from"},
    {LeftOutKind::kOneThreadNoMemory, "one_thread_no_memory"},
    {LeftOutKind::kLoadedRounds, "loaded_rounds"},
    {LeftOutKind::kSizesBudget, "sizes_budget"},
    {LeftOutKind::kSizesNoMemory, "sizes_no_memory"},
    {LeftOutKind::kLoadedInterrupted, "loaded_interrupted"},
};

// Searches the table in order; N is deduced from the array, so a new row needs no count changed. A
// value without a row comes out under the first row's name, with no error, so each new enumerator
// needs its row.
template <typename E, size_t N>
const char* NameOf(const Named<E> (&names)[N], E value) {
  for (const Named<E>& n : names) {
    if (n.value == value) return n.name;
  }
  return names[0].name;
}

// The reverse of NameOf, but strict: the text must equal a row's name exactly, and a name in no
// row throws BadField with the field's path, where NameOf falls back to the first row.
template <typename E, size_t N>
E FromName(const Named<E> (&names)[N], const Json& v, const std::string& field,
           const char* what) {
  const std::string name = Text(v, field);
  for (const Named<E>& n : names) {
    if (name == n.name) return n.value;
  }
  throw BadField(field, std::string("not ") + what + " this program names");
}

}  // namespace

const char* WorkingSetBasisName(WorkingSetBasis basis) { return NameOf(kBases, basis); }

WorkingSetBasis WorkingSetBasisFromJson(const Json& v, const std::string& field) {
  return FromName(kBases, v, field, "a basis of a working set");
}

Json PagesWhyObject(const PagesWhy& why) {
  if (!why.any()) return nullptr;
  Json json = {{"reason", NameOf(kNoHugePages, why.reason)}};
  // The figures written depend on the reason, and PagesWhyFromJson asks for them under the same
  // conditions. Change both together, or what is written here will not read back.
  if (why.reason == NoHugePages::kAdviceRefused ||
      why.reason == NoHugePages::kLargePagesRefused) {
    json["error"] = why.error;
  }
  if (why.reason == NoHugePages::kPartlyGranted) {
    json["granted_bytes"] = why.granted_bytes;
    json["bytes"] = why.bytes;
  }
  return json;
}

PagesWhy PagesWhyFromJson(const Json& object, const char* key, const std::string& parent) {
  PagesWhy why;
  const Json& v = Member(object, key, parent);
  // Null is how PagesWhyObject writes that there is no reason, so it gives back a default
  // PagesWhy.
  if (v.is_null()) return why;
  const std::string at = Path(parent, key);
  if (!v.is_object()) throw BadField(at, "not an object");
  why.reason = FromName(kNoHugePages, Member(v, "reason", at), Path(at, "reason"),
                        "a reason for no 2 MiB pages");
  if (why.reason == NoHugePages::kAdviceRefused ||
      why.reason == NoHugePages::kLargePagesRefused) {
    // Negative numbers are taken too, down to -4294967295.
    why.error = Integer(Member(v, "error", at), Path(at, "error"), -kMostError, kMostError);
  }
  if (why.reason == NoHugePages::kPartlyGranted) {
    // Read before granted_bytes because it is that field's upper bound: with bytes at 4194304,
    // granted_bytes may be 0 to 4194304, and 4194305 is refused.
    why.bytes = Integer(Member(v, "bytes", at), Path(at, "bytes"), 1, kMaxMemoryBytes);
    why.granted_bytes =
        Integer(Member(v, "granted_bytes", at), Path(at, "granted_bytes"), 0, why.bytes);
  }
  return why;
}

Json NotLoadedValue(NotLoaded why) {
  // Must come before the lookup: kLoaded is not in the table, and NameOf would save it as
  // "one_cpu".
  if (why == NotLoaded::kLoaded) return nullptr;
  return NameOf(kNotLoaded, why);
}

NotLoaded NotLoadedFromJson(const Json& object, const char* key, const std::string& parent) {
  const Json& v = Member(object, key, parent);
  if (v.is_null()) return NotLoaded::kLoaded;
  return FromName(kNotLoaded, v, Path(parent, key), "a reason latency under load was not measured");
}

Json LeftOutObject(const LeftOut& left) {
  Json json = {{"what", NameOf(kLeftOut, left.what)}};
  // The one count is saved as "from" or as "missing", depending on the kind; LeftOutFromJson picks
  // the key by the same cases.
  switch (left.what) {
    case LeftOutKind::kChainsFrom:
    case LeftOutKind::kSizesBudget:
    case LeftOutKind::kSizesNoMemory:
      json["from"] = left.count;
      break;
    case LeftOutKind::kLoadedRounds:
      json["missing"] = left.count;
      json["of"] = left.of;
      break;
    case LeftOutKind::kOneThreadNoMemory:
    case LeftOutKind::kLoadedInterrupted:
      break;
  }
  return json;
}

// Here at is already the full path of the value, where the readers above build theirs from parent
// and key.
LeftOut LeftOutFromJson(const Json& v, const std::string& at) {
  if (!v.is_object()) throw BadField(at, "not an object");
  LeftOut left;
  left.what = FromName(kLeftOut, Member(v, "what", at), Path(at, "what"),
                       "a part of latency left out");
  switch (left.what) {
    case LeftOutKind::kChainsFrom:
      // Counted in chains, so bounded apart from the two kinds below, whose "from" is bounded by
      // kMaxMemoryBytes.
      left.count = Integer(Member(v, "from", at), Path(at, "from"), 1, kMostChains);
      break;
    case LeftOutKind::kSizesBudget:
    case LeftOutKind::kSizesNoMemory:
      left.count = Integer(Member(v, "from", at), Path(at, "from"), 1, kMaxMemoryBytes);
      break;
    case LeftOutKind::kLoadedRounds:
      // Read first, since it bounds "missing": with "of" at 5, "missing" may be 1 to 5, and 0 is
      // refused.
      left.of = static_cast<int>(Integer(Member(v, "of", at), Path(at, "of"), 1, kMaxRounds));
      left.count = Integer(Member(v, "missing", at), Path(at, "missing"), 1, left.of);
      break;
    // These kinds carry no figures, so count and of keep what LeftOut starts with.
    case LeftOutKind::kOneThreadNoMemory:
    case LeftOutKind::kLoadedInterrupted:
      break;
  }
  return left;
}

}  // namespace saved
