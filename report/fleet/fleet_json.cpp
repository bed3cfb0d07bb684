// The fleet saved: the groups as judged, for other tools, and every machine
// summed up, which a saved fleet is read back from and judged again.
#include <cmath>
#include <nlohmann/json.hpp>

#include "fleet/fleet.h"
#include "saved/fields.h"
#include "saved/saved.h"
#include "text/text.h"

namespace {

using Json = nlohmann::ordered_json;

// Written as the document's "format" and compared on reading; changing it makes every fleet saved
// before unreadable.
const char kFleetFormat[] = "memscale-report-fleet";
// 2: each machine's context as told, no longer in words.
constexpr int kFleetVersion = 2;
// What a machine's context or a file's name may hold: far more than any
// system tells.
constexpr size_t kMostText = 4096;
// Bounds of the figures: far beyond any machine there is.
constexpr double kMostGbps = 1e6;
// 1 << 20 is 1,048,576, well within an int, so the reader can narrow a checked count to int
// without losing anything. The same holds for the slots below.
constexpr long long kMostThreads = 1 << 20;
constexpr long long kMostSlots = 1 << 20;
// The LL matters: shifting a 32-bit int by 60 places is undefined. As a long long the bound still
// fits, and so does every value up to it.
constexpr long long kMostBytes = 1LL << 60;  // an exbibyte
// Linux numbers at most 1024 NUMA nodes.
constexpr size_t kMostNodes = 1024;

// How the JSON names what differs.
const char* DifferenceName(FleetDifference kind) {
  // There is no default case, so a compiler that checks switches over enums can point out a kind
  // added without a name. kBusy breaks out to the last return, which also serves any value outside
  // the enum.
  switch (kind) {
    case FleetDifference::kPopulated:
      return "populated";
    case FleetDifference::kModules:
      return "modules";
    case FleetDifference::kChannels:
      return "channels";
    case FleetDifference::kBelowRated:
      return "below_rated";
    case FleetDifference::kMemory:
      return "memory";
    case FleetDifference::kThp:
      return "thp";
    case FleetDifference::kKernel:
      return "kernel";
    case FleetDifference::kGovernor:
      return "governor";
    case FleetDifference::kSlowNode:
      return "slow_node";
    case FleetDifference::kBusy:
      break;
  }
  return "busy";
}


// A text field of a machine: at most kMostText bytes.
std::string TextField(const Json& object, const char* key, const std::string& at) {
  // The at argument is the path of the enclosing object, such as "machines[3]"; joined with the
  // key it lets an error name the exact field.
  return saved::Text(saved::Member(object, key, at), saved::Path(at, key), kMostText);
}

// Reads a bandwidth in GB/s, with kMostGbps as its bound.
double GbpsField(const Json& object, const char* key, const std::string& at) {
  return saved::Number(saved::Member(object, key, at), saved::Path(at, key), kMostGbps);
}

// A whole number from 0 to most.
long long Count(const Json& object, const char* key, const std::string& at, long long most) {
  // The bound is inclusive and chosen by the caller, which picks one that fits the type the result
  // is stored in.
  return saved::Integer(saved::Member(object, key, at), saved::Path(at, key), 0, most);
}

}  // namespace

// These words are also what ReadFleetJson compares a saved source against, so rewording one makes
// files that hold the old word fail to load.
const char* FleetSourceName(FleetSource source) {
  switch (source) {
    case FleetSource::kPlateau:
      return "plateau";
    case FleetSource::kTrials:
      return "highest trial";
    case FleetSource::kNone:
      break;
  }
  return "none";
}

// Writes each machine up to twice: under its group with the verdict, for other tools, and in the
// flat "machines" list, which is the part read back. The fleet must have been judged from this
// same vector, because its members and no_figure hold indexes into it.
void WriteFleetJson(std::ostream& out, const std::vector<FleetMachine>& machines,
                    const Fleet& fleet, const std::vector<FleetSkipped>& skipped) {
  Json groups = Json::array();
  for (const FleetGroup& g : fleet.groups) {
    Json members = Json::array();
    for (const FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      Json causes = Json::array();
      // In words for people, written from the causes; never read back.
      for (const FleetCause& c : member.causes) {
        // The kind is a fixed name that a program can match, while what and group are sentences
        // that may be reworded freely.
        causes.push_back({{"kind", DifferenceName(c.kind)},
                          {"what", FleetContextWords(m, c.kind)},
                          {"group", FleetGroupWords(machines, c)}});
      }
      // Here a zero for one thread's bandwidth or the saturation point becomes null, so that other
      // tools don't take "not measured" or "none reached" for a real zero.
      members.push_back({{"file", m.file},
                         {"host", m.host},
                         {"figure", SavedFigure(m.figure_gbps)},
                         {"source", FleetSourceName(m.source)},
                         {"one_thread_gbps", m.memory_gbps > 0 ? Json(SavedFigure(m.memory_gbps)) : Json(nullptr)},
                         {"saturation_threads", m.saturation_threads > 0 ? Json(m.saturation_threads) : Json(nullptr)},
                         {"share_of_group", SavedFigure(member.share)},
                         {"outlier", member.outlier},
                         {"cause", member.outlier ? Json(FleetCauseWords(machines, member)) : Json(nullptr)},
                         {"differences", causes}});
    }
    groups.push_back({{"signature", g.signature},
                      {"median", SavedFigure(g.median_gbps)},
                      {"spread", SavedFigure(g.spread_gbps)},
                      {"judged", g.judged},
                      {"machines", members}});
  }
  Json left_out = Json::array();
  for (const FleetSkipped& s : skipped) left_out.push_back({{"file", s.file}, {"why", s.why}});
  Json no_figure = Json::array();
  // Only the file names are listed. Reading back does not need them, since JudgeFleet finds the
  // machines without a figure again from their source and figure.
  for (size_t i : fleet.no_figure) no_figure.push_back(machines[i].file);
  // Every machine as summed up, in the order read: the fleet is judged
  // again from these when it is read back.
  Json all = Json::array();
  for (const FleetMachine& m : machines) {
    // What is written here must match what ReadFleetJson accepts, key by key. Bandwidth and
    // saturation threads stay plain zeros, as the reader takes them without a null check. The
    // slots, channels, below-rated count and memory use null for "not told", which the reader
    // turns back into the field's default. The identity's separate fields are not saved, only the
    // signature.
    all.push_back({{"file", m.file},
                   {"host", m.host},
                   {"signature", m.signature},
                   {"figure", SavedFigure(m.figure_gbps)},
                   {"source", FleetSourceName(m.source)},
                   {"one_thread_gbps", SavedFigure(m.memory_gbps)},
                   {"saturation_threads", m.saturation_threads},
                   {"slots", m.context.slots_populated < 0 ? Json(nullptr) : Json(m.context.slots)},
                   {"slots_populated", m.context.slots_populated < 0 ? Json(nullptr)
                                                                     : Json(m.context.slots_populated)},
                   {"modules", m.context.modules},
                   {"channels_uneven", m.context.channels_uneven < 0 ? Json(nullptr)
                                                                     : Json(m.context.channels_uneven > 0)},
                   {"below_rated", m.context.below_rated < 0 ? Json(nullptr) : Json(m.context.below_rated)},
                   {"memory_bytes", m.context.memory_bytes > 0 ? Json(m.context.memory_bytes) : Json(nullptr)},
                   {"thp", m.context.thp},
                   {"kernel", m.context.kernel},
                   {"governor", m.context.governor},
                   {"busy", m.busy},
                   {"slow_nodes", m.slow_nodes}});
  }
  // The rule's text is built from the constants JudgeFleet uses, so the two cannot drift apart: a
  // floor of 0.05 is printed as "5 %". The ordered JSON type keeps the keys in the order given
  // here.
  const Json doc = {{"format", kFleetFormat},
                    {"format_version", kFleetVersion},
                    {"fleet",
                     {{"figure", "the thread sweep's plateau, else memscale's highest trial, GB/s"},
                      {"outlier_rule",
                       "below the group's median by more than " + NumberText("%g", kOutlierSigmas) +
                           " x " + NumberText("%g", kSigmaPerMad) +
                           " x its median absolute deviation and more than " +
                           NumberText("%.0f %%", 100 * kOutlierFloor) + ", in groups of " +
                           std::to_string(kLeastJudgedGroup) + " machines or more"},
                      {"groups", groups},
                      {"no_figure", no_figure},
                      {"left_out", left_out}}},
                    {"machines", all}};
  // Indents by two and leaves non-ASCII text as it is. The replace handler puts a replacement
  // character where a host or file name holds invalid UTF-8; the library's default would throw
  // instead.
  out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}

// Reads into local lists and appends to the caller's only once the whole document has passed, so a
// false return with a reason in error leaves both lists untouched. The groups and verdicts in the
// file are ignored; the caller judges the machines again.
bool ReadFleetJson(const std::string& content, std::vector<FleetMachine>* machines,
                   std::vector<FleetSkipped>* skipped, std::string* error) {
  Json json;
  if (!ParseSavedJson(content, &json, error)) return false;
  try {
    // The object check comes first because looking up a key by name is valid only on an object,
    // and contains() guards the const-free lookup from adding a missing key.
    if (!json.is_object() || !json.contains("format") || json["format"] != kFleetFormat) {
      throw std::runtime_error("not a saved fleet");
    }
    const Json& version = saved::Member(json, "format_version", "");
    // The type is tested before the value is converted. Versions 1 and 2 pass here; 0, 3 or the
    // text "2" are refused with the value quoted in the message.
    if (!version.is_number_integer() || version.get<long long>() < 1 ||
        version.get<long long>() > kFleetVersion) {
      throw std::runtime_error("a saved fleet of format version " + version.dump() +
                               ", which this memscale-report does not know");
    }
    // Version 1 is a known format but kept the context in words, which cannot be turned back into
    // fields, so it gets a message of its own that says what to do.
    if (version.get<long long>() < 2) {
      throw std::runtime_error(
          "saved before fleets kept what each machine's system told as data: read its folder "
          "again with --fleet");
    }
    if (!json.contains("machines")) {
      throw std::runtime_error(
          "saved before fleets kept their machines: read its folder again with --fleet");
    }
    // The list's length is bounded before the loop starts to build machines from it.
    const Json& all = saved::ListOf(json["machines"], "machines", 0, kMaxFleetMachines, "machines");
    std::vector<FleetMachine> read;
    for (size_t i = 0; i < all.size(); ++i) {
      const std::string at = "machines[" + std::to_string(i) + "]";
      const Json& j = all[i];
      // identity.told stays false, so JudgeFleet and SameIdentity go by the signature for this
      // machine. Context fields that are null in the file keep their defaults, which mean "not
      // told".
      FleetMachine m;
      m.file = TextField(j, "file", at);
      m.host = TextField(j, "host", at);
      m.signature = TextField(j, "signature", at);
      m.figure_gbps = GbpsField(j, "figure", at);
      const std::string source = TextField(j, "source", at);
      if (source == FleetSourceName(FleetSource::kPlateau)) {
        m.source = FleetSource::kPlateau;
      } else if (source == FleetSourceName(FleetSource::kTrials)) {
        m.source = FleetSource::kTrials;
      } else if (source != FleetSourceName(FleetSource::kNone)) {
        // "none" is accepted and leaves the default kNone. Any other word is an error that names
        // the field, as in "machines[3].source".
        throw saved::BadField(at + ".source", "neither plateau, highest trial nor none");
      }
      m.memory_gbps = GbpsField(j, "one_thread_gbps", at);
      m.saturation_threads = static_cast<int>(Count(j, "saturation_threads", at, kMostThreads));
      const Json& slots = saved::Member(j, "slots", at);
      const Json& populated = saved::Member(j, "slots_populated", at);
      // Only when both are null do the slots count as not read, with slots_populated left at -1.
      // If just one is null, both still go through Count rather than being taken as not told.
      if (!slots.is_null() || !populated.is_null()) {
        m.context.slots = static_cast<int>(Count(j, "slots", at, kMostSlots));
        // The bound is the slot count read just before, so the order matters: with 8 slots, 6
        // populated is within range and 9 is not.
        m.context.slots_populated =
            static_cast<int>(Count(j, "slots_populated", at, m.context.slots));
      }
      if (!saved::Member(j, "memory_bytes", at).is_null()) {
        m.context.memory_bytes = Count(j, "memory_bytes", at, kMostBytes);
      }
      m.context.modules = TextField(j, "modules", at);
      const Json& uneven = saved::Member(j, "channels_uneven", at);
      // Checked by hand because three states are allowed: true becomes 1, false 0, and null leaves
      // -1.
      if (!uneven.is_null() && !uneven.is_boolean()) {
        throw saved::BadField(at + ".channels_uneven", "not true, false or null");
      }
      if (uneven.is_boolean()) m.context.channels_uneven = uneven.get<bool>() ? 1 : 0;
      if (!saved::Member(j, "below_rated", at).is_null()) {
        m.context.below_rated = static_cast<int>(Count(j, "below_rated", at, kMostSlots));
      }
      m.context.thp = TextField(j, "thp", at);
      m.context.kernel = TextField(j, "kernel", at);
      m.context.governor = TextField(j, "governor", at);
      m.busy = saved::Boolean(saved::Member(j, "busy", at), at + ".busy");
      // Fleets saved before the node matrix hold none.
      if (j.contains("slow_nodes")) {
        const Json& slow =
            saved::ListOf(j["slow_nodes"], at + ".slow_nodes", 0, kMostNodes, "nodes");
        for (size_t k = 0; k < slow.size(); ++k) {
          // Nodes are numbered from 0, so the highest number allowed is one less than the most
          // nodes, 1023. The list's length was bounded separately above.
          m.slow_nodes.push_back(static_cast<int>(saved::Integer(
              slow[k], at + ".slow_nodes[" + std::to_string(k) + "]", 0, kMostNodes - 1)));
        }
      }
      read.push_back(m);
    }
    std::vector<FleetSkipped> left;
    // The files left out are the only thing taken from the "fleet" object. They have to be read,
    // since no machine in the list stands for them.
    const Json& fleet = saved::Member(json, "fleet", "");
    const Json& left_out = saved::ListOf(saved::Member(fleet, "left_out", "fleet"),
                                         "fleet.left_out", 0, kMaxFleetMachines, "files");
    for (size_t i = 0; i < left_out.size(); ++i) {
      const std::string at = "fleet.left_out[" + std::to_string(i) + "]";
      left.push_back({TextField(left_out[i], "file", at), TextField(left_out[i], "why", at)});
    }
    // Both appends come after the last check that can reject the file. Machines already in the
    // caller's vector keep their indexes, and the new ones follow in saved order, which also
    // decides the order of the groups.
    machines->insert(machines->end(), read.begin(), read.end());
    skipped->insert(skipped->end(), left.begin(), left.end());
  } catch (const std::runtime_error& e) {
    *error = e.what();
    // The thrown message becomes the reason given to the caller.
    return false;
  }
  return true;
}
