// The runs in saved results, written one at a time and read back as the
// parser meets them: a document of many runs is never held whole beside
// its runs.
#include <utility>

#include "core/memscale.h"
#include "saved/types.h"
#include "text/text.h"

namespace saved {

namespace {

// The highest line number a run may start at.
constexpr long long kMaxLine = 2147483647LL;

// Builds the document from the parser's events, as the library's own
// builder does, with two differences. It refuses nesting deeper than
// kMaxDepth as it goes, so that no deep value is ever built. And it reads
// each element of the top-level "runs" list into a Run as soon as it is
// complete, and drops it: a document of many runs is never held whole
// beside its runs, and reading stays linear in time and memory.
class SavedReader : public nlohmann::json_sax<Json> {
 public:
  // room: the most runs that may still be read.
  explicit SavedReader(size_t room) : room_(room) {}

  bool null() override { return Put(Json(nullptr)); }
  bool boolean(bool value) override { return Put(Json(value)); }
  bool number_integer(number_integer_t value) override { return Put(Json(value)); }
  bool number_unsigned(number_unsigned_t value) override { return Put(Json(value)); }
  bool number_float(number_float_t value, const string_t&) override { return Put(Json(value)); }
  bool string(string_t& value) override { return Put(Json(std::move(value))); }
  bool binary(binary_t& value) override { return Put(Json(std::move(value))); }
  bool start_object(std::size_t) override { return Open(Json::object()); }
  bool start_array(std::size_t) override { return Open(Json::array()); }
  bool key(string_t& name) override {
    key_ = std::move(name);
    return true;
  }
  bool end_object() override { return Close(); }
  bool end_array() override { return Close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override {
    // Malformed text, and numbers beyond what a double holds (1e400, which
    // is how NaN and infinity would come): the field where it stopped.
    const std::string at = Here();
    if (!too_deep) {
      json_error = "not valid JSON" + (at.empty() ? "" : " at " + at) + ": " + e.what();
    }
    return false;
  }

  Json root;
  std::vector<Run> runs;   // the runs read, in order
  bool too_deep = false;
  std::string json_error;  // why the text is not JSON; "" when it is
  std::string run_error;   // the first run refused, as BadField tells it; "" when none

 private:
  // Puts value where the document is now: the root, the next element of
  // the open list, or the open object's member of the last key.
  Json* Place(Json&& value) {
    if (open_.empty()) {
      root = std::move(value);
      return &root;
    }
    Json& parent = *open_.back();
    if (parent.is_array()) {
      parent.push_back(std::move(value));
      return &parent.back();
    }
    Json& member = parent[key_];
    member = std::move(value);
    return &member;
  }
  bool Put(Json&& value) {
    Place(std::move(value));
    TakeRun();
    return true;
  }
  // How the next value is reached from the open container: "[3]", ".cpu".
  std::string Slot() const {
    if (open_.empty()) return "";
    const Json& parent = *open_.back();
    if (parent.is_array()) {
      return "[" + std::to_string(&parent == runs_list_ ? taken_ : parent.size()) + "]";
    }
    return (open_.size() > 1 ? "." : "") + key_;
  }
  // Where the next value goes, as the refusals name fields: "machine.cpu".
  std::string Here() const {
    std::string at;
    for (const std::string& name : names_) at += name;
    return at + Slot();
  }
  bool Open(Json&& container) {
    if (static_cast<int>(open_.size()) >= kMaxDepth) {
      too_deep = true;
      return false;
    }
    names_.push_back(Slot());
    const bool runs_list =
        open_.size() == 1 && root.is_object() && container.is_array() && key_ == "runs";
    open_.push_back(Place(std::move(container)));
    if (runs_list) {
      // A second "runs" replaces the first, as in the library's document.
      runs_list_ = open_.back();
      runs.clear();
      run_error.clear();
      taken_ = 0;
    }
    return true;
  }
  bool Close() {
    // The list's place in the root moves as the root grows: it is known
    // only while open.
    if (open_.back() == runs_list_) runs_list_ = nullptr;
    open_.pop_back();
    names_.pop_back();
    TakeRun();
    return true;
  }
  // An element of the runs list, once complete, is read and dropped.
  void TakeRun() {
    if (runs_list_ == nullptr || open_.size() != 2 || open_.back() != runs_list_ ||
        runs_list_->empty()) {
      return;
    }
    const size_t index = taken_++;
    Json element = std::move(runs_list_->back());
    runs_list_->erase(runs_list_->size() - 1);
    if (!run_error.empty()) return;
    if (runs.size() >= room_) {
      run_error = "runs: more than " + std::to_string(kMaxRuns) + " runs";
      return;
    }
    try {
      runs.push_back(RunFromJson(element, "runs[" + std::to_string(index) + "]"));
    } catch (const BadField& e) {
      run_error = e.what();
    }
  }

  size_t room_;
  std::vector<Json*> open_;     // the containers open now, outermost first
  std::vector<std::string> names_;  // how each is reached from its parent
  std::string key_;             // the last key read
  Json* runs_list_ = nullptr;   // the top-level "runs" list, once open
  size_t taken_ = 0;            // elements of it read so far
};

}  // namespace

Json RunToJson(const Run& run, bool disturbed) {
  Json failure = nullptr;
  if (run.end == RunEnd::kFailed) {
    // "slot" is the first failed worker, as version 1 always had it;
    // "slots" names every worker of the trial that failed.
    failure = {{"trial", run.failed_trial},
               {"slot", run.failed_slots.front()},
               {"slots", run.failed_slots},
               {"kind", FailureName(run.failure)}};
  }
  Json json = {{"source", ValidUtf8(run.source)},
               {"line", run.first_line},
               {"ms", run.ms},
               {"complete", run.end == RunEnd::kComplete},
               {"failure", failure},
               {"end", DescribeEnd(run)},
               {"interrupted", run.stopped},
               {"date", Text(run.date)}};
  // Only runs probed: results saved before keep their bytes.
  if (run.probe_gbps > 0) {
    json["probe_gbps"] = Rounded(run.probe_gbps);
    json["disturbed"] = disturbed;
  }
  return json;
}

// One saved run, held to what memscale can print: times of 10 digits at
// most, a complete run of eight trials, a failure in the trial after the
// last finished one by workers of that trial, and no run without either a
// time or a failure.
Run RunFromJson(const Json& j, const std::string& at) {
  Run run{Text(Member(j, "source", at), at + ".source"),
          static_cast<int>(Integer(Member(j, "line", at), at + ".line", 1, kMaxLine)),
          {}, RunEnd::kInterrupted, 0, {}, Failure::kNone, ""};
  if (j.contains("date")) run.date = DateOrNull(j, "date", at);
  const Json& ms = Member(j, "ms", at);
  if (!ms.is_array()) throw BadField(at + ".ms", "not a list");
  if (ms.size() > MAX_THREADS) throw BadField(at + ".ms", "more than 8 trials");
  for (size_t i = 0; i < ms.size(); ++i) {
    run.ms.push_back(Integer(ms[i], at + ".ms[" + std::to_string(i) + "]", 0, kMaxRunMs));
  }
  const bool complete = Boolean(Member(j, "complete", at), at + ".complete");
  const Json& failure = Member(j, "failure", at);
  const std::string f = at + ".failure";
  if (complete) {
    if (run.ms.size() != MAX_THREADS) throw BadField(at, "a complete run without 8 trials");
    if (!failure.is_null()) throw BadField(f, "a complete run with a failure");
    run.end = RunEnd::kComplete;
  } else if (!failure.is_null()) {
    if (run.ms.size() == MAX_THREADS) throw BadField(f, "a failure after the trial with 8 workers");
    run.end = RunEnd::kFailed;
    run.failed_trial = static_cast<int>(Integer(Member(failure, "trial", f), f + ".trial",
                                                static_cast<long long>(run.ms.size()) + 1,
                                                static_cast<long long>(run.ms.size()) + 1));
    const int slot = static_cast<int>(
        Integer(Member(failure, "slot", f), f + ".slot", 0, run.failed_trial - 1));
    const std::string kind = Text(Member(failure, "kind", f), f + ".kind");
    run.failure = kind == FailureName(Failure::kCreation)     ? Failure::kCreation
                  : kind == FailureName(Failure::kAllocation) ? Failure::kAllocation
                                                              : Failure::kNone;
    if (run.failure == Failure::kNone) {
      throw BadField(f + ".kind", "neither creation nor allocation");
    }
    run.failed_slots = {slot};
    // Results saved before "slots" existed name one worker.
    if (failure.contains("slots")) {
      const Json& slots = failure["slots"];
      ListOf(slots, f + ".slots", 1, MAX_THREADS, "workers");
      run.failed_slots.clear();
      for (size_t i = 0; i < slots.size(); ++i) {
        const long long lowest = i == 0 ? 0 : run.failed_slots.back() + 1;  // ascending
        run.failed_slots.push_back(static_cast<int>(Integer(
            slots[i], f + ".slots[" + std::to_string(i) + "]", lowest, run.failed_trial - 1)));
      }
      if (run.failed_slots.front() != slot) throw BadField(f + ".slot", "not the first of slots");
      if (run.failure == Failure::kCreation && run.failed_slots.size() > 1) {
        throw BadField(f + ".slots", "memscale stops at the first worker it cannot start");
      }
    }
  } else if (run.ms.empty() || run.ms.size() == MAX_THREADS) {
    throw BadField(at, run.ms.empty() ? "a run with no time and no failure"
                                      : "eight trials, yet not complete");
  }
  // Absent from runs made without a probe beside them; whether the run was
  // disturbed is judged again from the probes.
  if (j.contains("probe_gbps")) {
    run.probe_gbps = Number(j["probe_gbps"], at + ".probe_gbps", kMostProbeGbps);
  }
  // Absent from results saved before an interrupt was told apart.
  if (j.contains("interrupted")) {
    run.stopped = Boolean(j["interrupted"], at + ".interrupted");
    if (run.stopped && run.end != RunEnd::kInterrupted) {
      throw BadField(at + ".interrupted", "a run that ended otherwise");
    }
  }
  return run;
}

ParsedDocument ParseDocument(const std::string& content, size_t room) {
  SavedReader reader(room);
  Json::sax_parse(content, &reader);
  return {std::move(reader.root), std::move(reader.runs), reader.too_deep,
          std::move(reader.json_error), std::move(reader.run_error)};
}

}  // namespace saved
