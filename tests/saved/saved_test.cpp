// Saved results: written, read back, and refused when not ours; what the
// system did not tell is saved as unknown.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/memscale.h"
#include "judge/judge.h"
#include "judge/rules.h"
#include "output/output.h"
#include "saved/saved.h"
#include "text/text.h"
#include "report_notes.h"
#include "report_parts.h"

namespace {

// ---- saved results: written, read back, and refused when not ours ----

TEST(SavedResults, RoundTripKeepsRunsFiguresAndMachine) {
  // The text continues kRun with two more times, an allocation failure and a further first time,
  // so the saved results carry failure fields and an unfinished run beside plain times. The
  // failed_trial, failed_slots and failure comparisons below would otherwise have little to tell
  // apart.
  std::istringstream lines(std::string(kRun) + "NumThread=1\t11\t\nNumThread=2\t21\t\n"
                           "Thread #1 allocation failed\nNumThread=1\t12\t\n");
  // The leading :: is needed in a test body: testing::Test has a member function named Run, and
  // the plain name would find that instead of the global type.
  std::vector<::Run> runs;
  ParseError error{};
  // The source name holds the byte 0xff, which can't occur in UTF-8, while JSON text has to be
  // UTF-8. The name therefore can't survive the round trip unchanged, and the check on source
  // further down expects the replaced form instead of comparing with runs[i].source.
  ASSERT_TRUE(ParseRuns(lines, "runs-\xff.txt", &runs, &error));
  // The level 1 cache is given 0 for shared_cpus. The reader refuses a saved shared_cpus of 0, as
  // the case CacheSharedByNoCpu shows, so this entry comes back equal only if the writer saves
  // that 0 in another form. The level 3 cache has a real count, 2, which is saved as it is.
  Machine machine = WithCaches(2, {{1, "Data", 48 << 10, 0}, {3, "Unified", 32 << 20, 2}},
                               "schedutil");
  machine.cpu_model = "AMD EPYC";
  machine.os = "Linux 6.1";
  // 24 GiB is 25769803776 bytes, more than a 32-bit int can hold, so the shift has to start from a
  // long long. The 96 << 20 used for the sweep below is 100663296 and fits in an int.
  machine.memory_bytes = 24LL << 30;
  machine.date = "2026-12-13T17:00:00Z";
  machine.thp = "madvise";
  // This count has to agree with usable_cpu_list, set further down to "1", which names one CPU,
  // number 1. The reader compares the two and refuses the whole document if they differ, as it
  // does for a count of 2 beside the list "0-3".
  machine.usable_cpus = 1;
  Measured measured;
  measured.pass_kernel = "AVX2";
  measured.pass_rates = {{"SSE2", 51.5}, {"AVX2", 54.25}, {"AVX-512", 47.125}};
  machine.hypervisor = {1, "KVM"};
  measured.hierarchy = IntelGuest();
  // 0.0625 is 1/16 and so exact in binary, as is the 0.125 given to the sweep, which is later
  // compared with plain equality. Shares such as 0.0125 have no exact binary form, and the
  // machine's shares are compared with EXPECT_DOUBLE_EQ, which tolerates a few units in the last
  // place.
  measured.hierarchy.other_share = 0.0625;
  // This indexes the fourth point, so IntelGuest() has to return a curve of at least four points.
  measured.hierarchy.points[3].remeasured = true;
  measured.scaling.basis = WorkingSetBasis::kKnee;
  measured.scaling.total_bytes = 96 << 20;
  measured.scaling.seconds = 2.5;
  measured.scaling.budget_seconds = 10;
  // Two rounds and the counts 1 and 2 match the points given below, whose rounds are 0 and 1 and
  // whose threads are 1 and 2. Likewise each point's placement must be one of the placements
  // listed, or the reader leaves the whole sweep out.
  measured.scaling.rounds = 2;
  measured.scaling.rounds_asked = 5;
  measured.scaling.counts = {1, 2};
  measured.scaling.placements = {"spread", "compact"};
  measured.scaling.pinned = false;
  measured.scaling.other_share = 0.125;
  // Each point needs one entry in cpus per thread and two in ran_on, so the two-thread point has 2
  // and 4. Its -1 stands for a CPU not known: the reader accepts null in ran_on but refuses a
  // written -1, so the value must go through null and come back as -1. The last two numbers stay
  // below the point's 90.5, because a slowest repetition faster than the point is refused.
  measured.scaling.points = {{1, "spread", 0, 50.125, {0}, {0, 1}, true},
                             {2, "compact", 1, 90.5, {0, 1}, {0, -1, 1, 1}, false, 19.5, 88.25}};
  // Each pair is the pages sampled and, of those, the pages found elsewhere. The second number
  // can't exceed the first: a document with 11 off the node out of 10 sampled loses its sweep. The
  // compact entry has 5 of 768 so that a nonzero count is carried too.
  measured.scaling.pages = {{"spread", {768, 0}}, {"compact", {768, 5}}};
  measured.stated_peak_gbps = 204.8;
  machine.version = "1.0.0";
  machine.host = "build-7";
  machine.system_product = "QEMU Standard PC (Q35 + ICH9, 2009)";
  machine.cpu_vendor = "GenuineIntel";
  machine.cpu_family = 6;
  // 0x55 is 85, and JSON has no hexadecimal numbers, so the document holds it in decimal. The
  // three signature fields are compared one by one after reading, which would show two of them
  // being swapped.
  machine.cpu_model_number = 0x55;
  machine.cpu_stepping = 4;
  machine.sockets = 2;
  machine.cores_per_socket = 16;
  machine.threads_per_core = 2;
  // The node numbers have to differ, because the reader refuses a list that names one node twice.
  // The second node has 0 for its memory, so the comparison covers a node without a size as well
  // as one of 64 GiB.
  machine.numa_nodes = {{0, "0-15,32-47", 64LL << 30}, {1, "16-31,48-63", 0}};
  machine.llc_domains = {"0-7,32-39", "8-15,40-47", "16-23,48-55", "24-31,56-63"};
  // The three slots differ in what is known: one has everything, one has 0 bytes, which the notes
  // count as an empty slot, and one has -1 bytes. The reader refuses both a saved size of -1 and a
  // saved speed of 0, so these have to be written in another form and turned back into -1 and 0
  // for the lists to compare equal.
  machine.memory_devices = {{"P0 CHANNEL A", "DDR5", 4800, 5600, 32LL << 30},
                            {"P0 CHANNEL B", "", 0, 0, 0},
                            {"", "DDR5", 0, 0, -1}};
  // An empty device list alone can't tell that the slots were looked up and none was listed from
  // their not having been read at all. This flag keeps the two apart, so it has to survive the
  // round trip beside the list.
  machine.memory_devices_read = true;
  machine.usable_cpu_list = "1";
  machine.page_bytes = 4096;
  machine.thp_defrag = "defer";
  machine.load_average = 0.25;
  machine.steal_share = 0.0125;
  machine.other_share = 0.0375;
  // The first run gets a date and the second does not, so the checks below see both a date kept
  // and a missing one read back as the empty string. The probe bandwidth is given to the second
  // run in the same way.
  runs[0].date = "2026-12-13T17:00:01Z";
  runs[1].probe_gbps = 19.5;
  std::ostringstream out;
  // The verdicts and the notes go into the document too, but ReadSavedResults has no output for
  // them: it returns runs, machine and measurements. That is why the end of this test judges again
  // from what was read, instead of comparing saved verdicts.
  WriteJson(out, runs, JudgeRuns(machine, measured, runs), {{"a note"}, {}, ""},
            machine, measured, "made here");

  std::vector<::Run> back;
  Machine read;
  Measured read_measured;
  std::string why;
  // A fatal assertion, as the checks after it would mean nothing on a document that was refused.
  // No list of warnings is passed here, so a measurement left out of the sweep or the curve shows
  // itself through the comparisons below.
  ASSERT_TRUE(ReadSavedResults(out.str(), &back, &read, &read_measured, &why)) << why;
  // The sizes are asserted before the loop because it indexes back with the positions of runs, and
  // a shorter list would be read past its end.
  ASSERT_EQ(back.size(), runs.size());
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i + 1));
    EXPECT_EQ(back[i].ms, runs[i].ms);
    EXPECT_EQ(back[i].end, runs[i].end);
    EXPECT_EQ(back[i].first_line, runs[i].first_line);
    EXPECT_EQ(back[i].failed_trial, runs[i].failed_trial);
    EXPECT_EQ(back[i].failed_slots, runs[i].failed_slots);
    EXPECT_EQ(back[i].failure, runs[i].failure);
    EXPECT_EQ(back[i].probe_gbps, runs[i].probe_gbps);
    // The bytes EF BF BD are U+FFFD, the Unicode replacement character, in UTF-8. They take the
    // place of the single byte 0xff in the name given to ParseRuns, and the rest of the name is
    // kept.
    EXPECT_EQ(back[i].source, "runs-\xef\xbf\xbd.txt");
  }
  EXPECT_EQ(read.cpu_model, machine.cpu_model);
  EXPECT_EQ(read.cpus, machine.cpus);
  EXPECT_EQ(read.usable_cpus, machine.usable_cpus);
  EXPECT_EQ(read.caches, machine.caches);
  EXPECT_EQ(read.cache_source, machine.cache_source);
  EXPECT_EQ(read.governor, machine.governor);
  EXPECT_EQ(read.thp, machine.thp);
  EXPECT_EQ(read.os, machine.os);
  EXPECT_EQ(read.memory_bytes, machine.memory_bytes);
  EXPECT_EQ(read_measured.pass_kernel, measured.pass_kernel);
  EXPECT_EQ(read_measured.pass_rates, measured.pass_rates);
  EXPECT_EQ(read.date, machine.date);
  EXPECT_EQ(read.hypervisor, machine.hypervisor);
  EXPECT_EQ(read.version, machine.version);
  EXPECT_EQ(read.host, machine.host);
  EXPECT_EQ(read.system_product, machine.system_product);
  EXPECT_EQ(read.cpu_vendor, machine.cpu_vendor);
  EXPECT_EQ(read.cpu_family, machine.cpu_family);
  EXPECT_EQ(read.cpu_model_number, machine.cpu_model_number);
  EXPECT_EQ(read.cpu_stepping, machine.cpu_stepping);
  EXPECT_EQ(read.sockets, machine.sockets);
  EXPECT_EQ(read.cores_per_socket, machine.cores_per_socket);
  EXPECT_EQ(read.threads_per_core, machine.threads_per_core);
  EXPECT_EQ(read.numa_nodes, machine.numa_nodes);
  EXPECT_EQ(read.llc_domains, machine.llc_domains);
  EXPECT_EQ(read.memory_devices, machine.memory_devices);
  EXPECT_TRUE(read.memory_devices_read);
  EXPECT_EQ(read.usable_cpu_list, machine.usable_cpu_list);
  EXPECT_EQ(read.page_bytes, machine.page_bytes);
  EXPECT_EQ(read.thp_defrag, machine.thp_defrag);
  // These three are doubles that pass through decimal text, so they are compared within a few
  // units in the last place.
  EXPECT_DOUBLE_EQ(read.load_average, machine.load_average);
  EXPECT_DOUBLE_EQ(read.steal_share, machine.steal_share);
  EXPECT_DOUBLE_EQ(read.other_share, machine.other_share);
  EXPECT_EQ(back[0].date, runs[0].date);
  // The second run was never given a date. It has to come back as an empty string, neither filled
  // from the machine's date nor taken from the run before it.
  EXPECT_EQ(back[1].date, "");
  EXPECT_EQ(read_measured.hierarchy.points, measured.hierarchy.points);
  const Scaling& scaling = read_measured.scaling;
  EXPECT_EQ(scaling.basis, measured.scaling.basis);
  EXPECT_EQ(scaling.total_bytes, measured.scaling.total_bytes);
  EXPECT_EQ(scaling.seconds, measured.scaling.seconds);
  EXPECT_EQ(scaling.budget_seconds, measured.scaling.budget_seconds);
  EXPECT_EQ(scaling.rounds, measured.scaling.rounds);
  EXPECT_EQ(scaling.rounds_asked, measured.scaling.rounds_asked);
  EXPECT_EQ(scaling.counts, measured.scaling.counts);
  EXPECT_EQ(scaling.placements, measured.scaling.placements);
  EXPECT_EQ(scaling.pinned, measured.scaling.pinned);
  EXPECT_EQ(scaling.other_share, measured.scaling.other_share);
  // The test never sets the sweep's steal_share, so -1 here is the value for a share that was not
  // told. It can't be saved as a number, since shares are held to 0 to 1 on reading, and has to
  // return as -1 and not as 0, which would claim that no time was stolen.
  EXPECT_EQ(scaling.steal_share, -1);
  // The points are compared field by field and not as whole lists, so a failure names the field
  // that changed. In this loop a is the point read back and b the one that was saved.
  ASSERT_EQ(scaling.points.size(), measured.scaling.points.size());
  for (size_t i = 0; i < scaling.points.size(); ++i) {
    const ScalingPoint& a = scaling.points[i];
    const ScalingPoint& b = measured.scaling.points[i];
    EXPECT_EQ(a.threads, b.threads);
    EXPECT_EQ(a.placement, b.placement);
    EXPECT_EQ(a.round, b.round);
    EXPECT_EQ(a.gbps, b.gbps);
    EXPECT_EQ(a.cpus, b.cpus);
    EXPECT_EQ(a.ran_on, b.ran_on);
    EXPECT_EQ(a.moved, b.moved);
    EXPECT_EQ(a.probe_gbps, b.probe_gbps);
    EXPECT_EQ(a.slowest_gbps, b.slowest_gbps);
  }
  // The second entry is the one checked because it has a nonzero elsewhere. Its three values,
  // compact, 768 and 5, also show that the order of the placements is kept.
  ASSERT_EQ(scaling.pages.size(), 2u);
  EXPECT_EQ(scaling.pages[1].placement, "compact");
  EXPECT_EQ(scaling.pages[1].pages.sampled, 768);
  EXPECT_EQ(scaling.pages[1].pages.elsewhere, 5);
  EXPECT_EQ(read_measured.stated_peak_gbps, 204.8);
  EXPECT_EQ(read_measured.hierarchy.cpus, measured.hierarchy.cpus);
  EXPECT_EQ(read_measured.hierarchy.faults_checked, measured.hierarchy.faults_checked);
  EXPECT_DOUBLE_EQ(read_measured.hierarchy.seconds, measured.hierarchy.seconds);
  EXPECT_DOUBLE_EQ(read_measured.hierarchy.other_share, measured.hierarchy.other_share);
  EXPECT_DOUBLE_EQ(read_measured.hierarchy.steal_share, -1);
  // The same verdicts, read back anywhere.
  for (size_t i = 0; i < Summarize(runs).size(); ++i) {
    // One side judges with the machine, curve and runs read back, the other with the originals. A
    // field lost in saving that bears on whether a trial is timed would show up here, even if no
    // comparison above named it.
    EXPECT_EQ(JudgeTrials(read, read_measured.hierarchy, Summarize(back))[i].timed,
              JudgeTrials(machine, measured.hierarchy, Summarize(runs))[i].timed);
  }
  // The same figures from the runs read back.
  std::ostringstream csv_before, csv_after;
  // The CSV text is made from the summaries, so comparing it checks the derived figures together
  // with their formatting. A time or failure that changed in the document would give different
  // text.
  WriteCsv(csv_before, Summarize(runs), {});
  WriteCsv(csv_after, Summarize(back), {});
  EXPECT_EQ(csv_after.str(), csv_before.str());
}

// A curve saved alone (--hierarchy --json) reads back as saved results
// without runs: the machine and the curve.
TEST(SavedResults, ACurveSavedAloneReadsBack) {
  // This machine has only a level 3 cache and a model name. The fields left at their defaults are
  // saved as unknown, and the document still has to be accepted.
  Machine machine = WithCaches(2, {{3, "Unified", 32 << 20, 2}});
  machine.cpu_model = "AMD EPYC";
  Measured measured;
  measured.pass_kernel = "AVX2";
  measured.hierarchy = IntelGuest();
  std::ostringstream out;
  // Unlike WriteJson, this takes no runs, and the reader has to accept that their absence is no
  // fault in a document of this kind.
  WriteCurveJson(out, machine, measured, JudgeCurve(machine, measured.hierarchy),
                 {{"a note"}, {}, ""}, "measured here");
  std::vector<::Run> runs;
  Machine read;
  Measured read_measured;
  std::string why;
  ASSERT_TRUE(ReadSavedResults(out.str(), &runs, &read, &read_measured, &why)) << why;
  // No runs were saved, so reading succeeds with the list left empty. A caller can't take success
  // to mean that there is at least one run.
  EXPECT_TRUE(runs.empty());
  EXPECT_EQ(read.cpu_model, "AMD EPYC");
  EXPECT_EQ(read_measured.pass_kernel, "AVX2");
  EXPECT_EQ(read_measured.hierarchy.points, measured.hierarchy.points);
  // Without its curve it is no curve saved alone.
  nlohmann::json spoiled = nlohmann::json::parse(out.str());
  // The curve is the one thing this kind of document is for, so losing it makes the reader refuse
  // the document. In results with runs the curve is optional: the plain document built by Saved()
  // has none and is still read.
  spoiled.erase("hierarchy");
  EXPECT_FALSE(ReadSavedResults(spoiled.dump(), &runs, &read, &read_measured, &why));
  EXPECT_NE(why.find("hierarchy: missing"), std::string::npos) << why;
}

TEST(SavedResults, UnknownsStayUnknownNeverZero) {
  std::ostringstream out;
  // A default Machine and a default Measured hold nothing but what their types start with, so
  // whatever number the document shows for the machine would be one that no system told. One run
  // is given so that the document is otherwise an ordinary one.
  WriteJson(out, {Times({100})}, JudgeRuns(Machine{}, Measured{}, {Times({100})}), {}, Machine{},
            Measured{}, "");
  const nlohmann::json json = nlohmann::json::parse(out.str());
  for (const char* key :
       {"cpu_model", "logical_cpus", "cache_source", "governor", "os", "memory_bytes", "date",
        "hypervisor", "memscale_version", "host", "system_product", "cpu", "topology",
        "numa_nodes", "memory_devices", "usable_cpu_list", "page_bytes",
        "transparent_huge_pages_defrag",
        "load_average_at_start", "steal_share", "other_work_share"}) {
    // The parsed document is const, and looking up an absent key with [] in a const nlohmann::json
    // is not allowed. Each key listed therefore has to be present with the value null; leaving an
    // unknown field out would not meet this test.
    EXPECT_TRUE(json["machine"][key].is_null()) << key;
  }
  // Caches are the exception among the unknowns: the reader requires a list there, so a machine
  // without known caches is saved with an empty one.
  EXPECT_TRUE(json["machine"]["caches"].empty());
}

// ---- saved results that no run of memscale-report can have written ----

// A document of saved results, whole and valid, that each case below spoils
// in one place.
const char kSavedMachine[] =
    "{\"cpu_model\": \"AMD EPYC\", \"logical_cpus\": 2, \"caches\": [{\"level\": 3, \"type\": "
    "\"Unified\", \"bytes\": 33554432, \"shared_cpus\": 2}], \"cache_source\": \"sysfs\", "
    "\"governor\": null, \"transparent_huge_pages\": null, \"os\": null, \"memory_bytes\": null, "
    "\"date\": null}";
// The eight times are what a complete run must have, one for each trial. The failure cases replace
// a long stretch of this text at once, from the times to the failure, so its spacing and the order
// of its fields must stay as they are or those stretches are no longer found.
const char kSavedRun[] =
    "{\"source\": \"a\", \"line\": 1, \"ms\": [1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, "
    "\"failure\": null}";

// The three parts are pasted in as raw JSON, without quoting or checks. This lets a case pass a
// version such as true or 1.9, or a machine that is a list, and an empty runs gives an empty list.
std::string Saved(const std::string& version, const std::string& machine,
                  const std::string& runs) {
  return "{\"format\": \"memscale-report-results\", \"format_version\": " + version +
         ", \"machine\": " + machine + ", \"runs\": [" + runs + "]}";
}

// text with its one occurrence of from replaced by to.
std::string With(std::string text, const std::string& from, const std::string& to) {
  // This finds the first occurrence, so from has to be long enough to pick out the right place. In
  // the saved run, for instance, a quoted a first occurs as the value of source. Text that isn't
  // found is reported as a failure; otherwise a case could go on with an unspoiled document and
  // test nothing.
  const size_t at = text.find(from);
  if (at == std::string::npos) {
    ADD_FAILURE() << "no " << from << " in " << text;
    return text;
  }
  return text.replace(at, from.size(), to);
}

// The spoiling is done on the machine text alone, before it is put into the document, so a match
// can't fall in the runs. Many cases replace the null date by itself plus one more member: that is
// how they add fields the plain machine lacks and the reader treats as optional, whereas os, when
// removed, is refused as missing.
std::string SpoiledMachine(const std::string& from, const std::string& to) {
  return Saved("1", With(kSavedMachine, from, to), kSavedRun);
}
// The failure cases rest on trial n having n workers. With one time saved, the next trial is the
// second, so a failing trial of 3 is outside 2..2, and a slot of 2 is outside 0..1. With two times
// saved the third trial has slots 0 to 2, and after slot 1 the list may only go on with 2, so a
// following 0 is outside 2..2.
std::string SpoiledRun(const std::string& from, const std::string& to) {
  return Saved("1", kSavedMachine, With(kSavedRun, from, to));
}
// A measured curve of one point, as saved results carry it.
const char kSavedPoint[] =
    "{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 50.5, \"discarded\": false}";
// Only the curve is spoiled, never the document around it. Passing the same text twice, as the
// test of the unspoiled document does with 6.5, gives the valid curve.
std::string SpoiledCurve(const std::string& from, const std::string& to) {
  const std::string curve = "{\"measured_seconds\": 6.5, \"limit_bytes\": null, "
                            "\"major_faults_checked\": true, \"cpus\": 2, \"points\": [" +
                            std::string(kSavedPoint) + "]}";
  const std::string saved = Saved("1", kSavedMachine, kSavedRun);
  // The document ends in the brace that closes its top level. That last character is cut off, the
  // curve is added as one more member, and the brace is put back. SpoiledScaling and WithTopLevel
  // do the same, which works only while Saved() ends in exactly that brace.
  return saved.substr(0, saved.size() - 1) + ", \"hierarchy\": " + With(curve, from, to) + "}";
}
// A thread-count sweep of one point of two threads, as saved results carry it.
const char kSavedScaling[] =
    "{\"basis\": \"knee\", \"total_bytes\": 100663296, "
    "\"seconds\": 2.5, \"budget_seconds\": 10, \"rounds\": 1, \"rounds_asked\": 5, "
    "\"counts\": [1, 2], \"placements\": [\"spread\"], \"pinned\": true, "
    "\"other_work_share\": 0.01, \"steal_share\": null, \"points\": "
    "[{\"threads\": 2, \"placement\": \"spread\", \"round\": 0, \"gbps\": 90.5, \"cpus\": [0, 1], "
    "\"ran_on\": [0, 0, 1, null], \"moved\": false}]}";
// The names in the sweep are close to each other, so cases match with quotes and colon included:
// the quoted placement followed by its colon does not match placements, and rounds does not match
// rounds_asked. Its one point has two threads, hence two CPUs and four entries in ran_on.
std::string SpoiledScaling(const std::string& from, const std::string& to) {
  const std::string saved = Saved("1", kSavedMachine, kSavedRun);
  return saved.substr(0, saved.size() - 1) + ", \"scaling\": " + With(kSavedScaling, from, to) +
         "}";
}
// The saved results with one more member at the top.
std::string WithTopLevel(const std::string& member) {
  const std::string saved = Saved("1", kSavedMachine, kSavedRun);
  return saved.substr(0, saved.size() - 1) + ", " + member + "}";
}
// The text is passed on as it stands, so a version can be larger than any integer type. 4294967297
// is 2^32 + 1 and would become 1, the accepted version, if cut to 32 bits; 18446744073709551615 is
// 2^64 - 1 and would become -1 as a signed 64-bit number. Both have to be named in full in the
// reason.
std::string Version(const std::string& version) {
  return Saved(version, kSavedMachine, kSavedRun);
}
// This gives depth opening brackets followed by as many closing ones: a depth of 3 gives three
// nested lists, the innermost empty. The result is valid JSON, so a refusal comes from the limit
// on nesting and not from a syntax error. A depth of 20 is just enough to pass the limit of 16.
std::string Nested(size_t depth) {
  return std::string(depth, '[') + std::string(depth, ']');
}

struct RefusedCase {
  const char* name;
  // The finished document, except where source_bytes is set; then this stays empty and the test
  // builds the text itself.
  std::string json;
  const char* why;  // part of the reason
  // Where not 0, json is the saved run with a source this many bytes long,
  // built inside the case: a table built at start-up would cost every case
  // process of this program the allocations.
  size_t source_bytes = 0;
};

// The reasons name the field by its path, with list positions counted from 0, so -5 as the first
// time is reported at runs[0].ms[0]. Limits are tested just beyond their edge where that matters:
// ten digits are the most a time may have, so 10000000000 is the first value above 9999999999. A
// new case needs a name of its own and a change in one place, or the expected reason may be hidden
// by another found earlier.
const RefusedCase kRefusedCases[] = {
    {"NotJsonAtAll", "{ this is not json", "not valid JSON"},
    {"SomeoneElsesJson", "{\"benchmarks\": []}", "not memscale-report's saved results"},
    {"AnotherFormat", "{\"format\": \"google-benchmark\"}", "not memscale-report's saved results"},
    // Numbers beyond a double, and nesting deep enough to exhaust a stack.
    {"NumberBeyondADouble", "{\"a\":1e400}", "not valid JSON"},
    {"NumberBeyondADoubleInOurs", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 1e400"),
     "not valid JSON"},
    {"DeepNesting", "{\"a\":" + Nested(100000) + ",\"b\":0}", "nested more than 16 levels"},
    {"DeepNestingInOurs", SpoiledMachine("\"AMD EPYC\"", Nested(20)), "nested more than 16 levels"},
    {"TooLarge", "", "larger than any saved results", kMaxSavedBytes},
    // The format version: an integer this program knows.
    {"NewerVersion", Version("2"), "format version 2"},
    {"VersionBeyond32Bits", Version("4294967297"), "format version 4294967297"},
    {"VersionBeyond64Bits", Version("18446744073709551615"), "format version 18446744073709551615"},
    {"VersionAsAHugeFloat", Version("1e300"), "format_version: not an integer"},
    {"VersionAsAFraction", Version("1.9"), "format_version: not an integer"},
    {"VersionAsABoolean", Version("true"), "format_version: not an integer"},
    {"VersionAsAString", Version("\"1\""), "format_version: not an integer"},
    {"VersionZero", Version("0"), "format_version: 0 is out of range"},
    {"VersionNegative", Version("-1"), "format_version: -1 is out of range"},
    // The machine: each field of its type and within its range.
    {"NoMachine", "{\"format\": \"memscale-report-results\", \"format_version\": 1, \"runs\": []}",
     "machine: missing"},
    {"MachineNotAnObject", Saved("1", "[]", kSavedRun), "machine: not an object"},
    {"MissingField", SpoiledMachine("\"os\": null, ", ""), "machine.os: missing"},
    {"ModelNotAString", SpoiledMachine("\"AMD EPYC\"", "5"), "machine.cpu_model: not a string"},
    {"CpusAsAFraction", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 2.5"),
     "machine.logical_cpus: not an integer"},
    {"CpusZero", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 0"),
     "machine.logical_cpus: 0 is out of range"},
    {"CpusAtTheIntLimit", SpoiledMachine("\"logical_cpus\": 2", "\"logical_cpus\": 2147483647"),
     "machine.logical_cpus: 2147483647 is out of range"},
    {"CachesNotAList",
     Saved("1",
           With(With(kSavedMachine, "\"caches\": [", "\"caches\": {\"a\": ["),
                "], \"cache_source\"", "]}, \"cache_source\""),
           kSavedRun),
     "machine.caches: not a list"},
    {"CacheLevelZero", SpoiledMachine("\"level\": 3", "\"level\": 0"),
     "machine.caches[0].level: 0 is out of range"},
    {"CacheOfNoKnownType", SpoiledMachine("\"Unified\"", "\"Victim\""),
     "machine.caches[0].type: neither Data, Instruction nor Unified"},
    {"CacheBytesNearTheLimit", SpoiledMachine("33554432", "9223372036854775807"),
     "machine.caches[0].bytes: 9223372036854775807 is out of range"},
    {"CacheSharedByNoCpu", SpoiledMachine("\"shared_cpus\": 2", "\"shared_cpus\": 0"),
     "machine.caches[0].shared_cpus: 0 is out of range"},
    {"MemoryNegative", SpoiledMachine("\"memory_bytes\": null", "\"memory_bytes\": -1"),
     "machine.memory_bytes: -1 is out of range"},
    // Runs: what memscale can print, and nothing else.
    {"RunsNotAList",
     "{\"format\": \"memscale-report-results\", \"format_version\": 1, \"machine\": " +
         std::string(kSavedMachine) + ", \"runs\": {}}",
     "runs: not a list"},
    {"LineAsABoolean", SpoiledRun("\"line\": 1", "\"line\": true"), "runs[0].line: not an integer"},
    {"ProbeBelowZero", SpoiledRun("\"line\": 1", "\"line\": 1, \"probe_gbps\": -1"),
     "runs[0].probe_gbps: not a number from 0 to"},
    {"ProbeAsText", SpoiledRun("\"line\": 1", "\"line\": 1, \"probe_gbps\": \"20\""),
     "runs[0].probe_gbps: not a number from 0 to"},
    {"ProbeBeyondAnyMemory", SpoiledRun("\"line\": 1", "\"line\": 1, \"probe_gbps\": 1e6"),
     "runs[0].probe_gbps: not a number from 0 to"},
    {"LineZero", SpoiledRun("\"line\": 1", "\"line\": 0"), "runs[0].line: 0 is out of range"},
    {"SourceNotAString", SpoiledRun("\"a\"", "null"), "runs[0].source: not a string"},
    {"FractionalTime", SpoiledRun("[1, 2", "[1.9, 2"), "runs[0].ms[0]: not an integer"},
    {"NegativeTime", SpoiledRun("[1, 2", "[-5, 2"), "runs[0].ms[0]: -5 is out of range"},
    {"ElevenDigitTime", SpoiledRun("[1, 2", "[10000000000, 2"),
     "runs[0].ms[0]: 10000000000 is out of range 0..9999999999"},
    {"TimeAtTheLongLimit", SpoiledRun("[1, 2", "[9223372036854775807, 2"),
     "runs[0].ms[0]: 9223372036854775807 is out of range"},
    {"NineTrials", SpoiledRun("8]", "8, 9]"), "runs[0].ms: more than 8 trials"},
    {"CompleteAsANumber", SpoiledRun("\"complete\": true", "\"complete\": 1"),
     "runs[0].complete: not true or false"},
    {"CompleteRunMissingTrials", SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8]", "[1, 2]"),
     "a complete run without 8 trials"},
    {"CompleteRunWithAFailure",
     SpoiledRun("\"failure\": null", "\"failure\": {\"trial\": 9, \"slot\": 0, \"kind\": \"creation\"}"),
     "a complete run with a failure"},
    {"EightTrialsNotComplete", SpoiledRun("\"complete\": true", "\"complete\": false"),
     "eight trials, yet not complete"},
    {"NoTimeAndNoFailure",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true", "[], \"complete\": false"),
     "a run with no time and no failure"},
    {"FailureInTrialNine",
     SpoiledRun("\"complete\": true, \"failure\": null",
         "\"complete\": false, \"failure\": {\"trial\": 9, \"slot\": 8, \"kind\": \"creation\"}"),
     "a failure after the trial with 8 workers"},
    {"FailureNotInTheNextTrial",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 0, \"kind\": "
         "\"creation\"}"),
     "runs[0].failure.trial: 3 is out of range 2..2"},
    {"FailedWorkerNotInItsTrial",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1], \"complete\": false, \"failure\": {\"trial\": 2, \"slot\": 2, \"kind\": "
         "\"creation\"}"),
     "runs[0].failure.slot: 2 is out of range 0..1"},
    {"FailureOfNoKnownKind",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1], \"complete\": false, \"failure\": {\"trial\": 2, \"slot\": 0, \"kind\": \"x\"}"),
     "runs[0].failure.kind: neither creation nor allocation"},
    {"FailedWorkersOutOfOrder",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1, 2], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 1, \"slots\": [1, "
         "0], \"kind\": \"allocation\"}"),
     "runs[0].failure.slots[1]: 0 is out of range 2..2"},
    {"SlotNotTheFirstOfSlots",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1, 2], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 0, \"slots\": [1, "
         "2], \"kind\": \"allocation\"}"),
     "runs[0].failure.slot: not the first of slots"},
    // The pass kernel: absent or null in older files, else a bound version
    // and what each version measured.
    {"PassKernelWithoutVersion",
     SpoiledMachine("\"date\": null", "\"date\": null, \"pass_kernel\": {\"measured\": []}"),
     "machine.pass_kernel.bound: missing"},
    {"PassKernelRateNegative",
     SpoiledMachine("\"date\": null", "\"date\": null, \"pass_kernel\": {\"bound\": \"AVX2\", "
                                         "\"measured\": [{\"version\": \"AVX2\", \"gbps\": -1}]}"),
     "machine.pass_kernel.measured[0].gbps: not a bandwidth"},
    {"PassKernelRateAString",
     SpoiledMachine("\"date\": null", "\"date\": null, \"pass_kernel\": {\"bound\": \"AVX2\", "
                                         "\"measured\": [{\"version\": \"AVX2\", \"gbps\": \"fast\"}]}"),
     "machine.pass_kernel.measured[0].gbps: not a bandwidth"},
    {"TwoWorkersNotStarted",
     SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
         "[1, 2], \"complete\": false, \"failure\": {\"trial\": 3, \"slot\": 0, \"slots\": [0, "
         "1], \"kind\": \"creation\"}"),
     "memscale stops at the first worker it cannot start"},
    // The measured curve: every field typed and in range.
    // The thread-count sweep: every field typed and in range, and whole.
    // Each CPU of a point is held to the same rule, its field named.
    {"HypervisorPresentAsText",
     SpoiledMachine("\"date\": null", "\"date\": null, \"hypervisor\": {\"present\": \"yes\", "
                                         "\"vendor\": null}"),
     "machine.hypervisor.present: not true or false"},
    // The context: each field typed and in range.
    {"StealAboveAll", SpoiledMachine("\"date\": null", "\"date\": null, \"steal_share\": 1.5"),
     "machine.steal_share: not a number from 0 to 1"},
    {"NoSockets",
     SpoiledMachine("\"date\": null", "\"date\": null, \"topology\": {\"sockets\": 0, "
                                         "\"cores_per_socket\": null, \"threads_per_core\": null}"),
     "machine.topology.sockets: 0 is out of range"},
    {"NumaNodesNotAList",
     SpoiledMachine("\"date\": null", "\"date\": null, \"numa_nodes\": {\"node\": 0}"),
     "machine.numa_nodes: not a list"},
    {"FamilyAsText",
     SpoiledMachine("\"date\": null", "\"date\": null, \"cpu\": {\"vendor\": null, \"family\": "
                                         "\"6\", \"model\": null, \"stepping\": null}"),
     "machine.cpu.family: not an integer"},
    {"RunDateNotText", SpoiledRun("\"failure\": null", "\"failure\": null, \"date\": 5"),
     "runs[0].date: not a string"},
    // A file that contradicts itself, or holds what no system tells.
    {"PageOfOneByte", SpoiledMachine("\"date\": null", "\"date\": null, \"page_bytes\": 1"),
     "machine.page_bytes: not a power of two of at least 1024"},
    {"PageNotAPowerOfTwo",
     SpoiledMachine("\"date\": null", "\"date\": null, \"page_bytes\": 5000"),
     "machine.page_bytes: not a power of two"},
    {"SameNumaNodeTwice",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"numa_nodes\": [{\"node\": 0, \"cpus\": \"0\", "
                    "\"memory_bytes\": null}, {\"node\": 0, \"cpus\": \"1\", \"memory_bytes\": null}]"),
     "machine.numa_nodes[1].node: node 0 twice"},
    {"CacheDomainNotACpuList",
     SpoiledMachine("\"date\": null", "\"date\": null, \"llc_domains\": [\"0-7\", \"7-0\"]"),
     "machine.llc_domains[1]: not a list of CPUs"},
    {"CacheDomainsNotAList",
     SpoiledMachine("\"date\": null", "\"date\": null, \"llc_domains\": \"0-7\""),
     "machine.llc_domains: not a list of at most"},
    {"MemoryDevicesNotAList",
     SpoiledMachine("\"date\": null", "\"date\": null, \"memory_devices\": {}"),
     "machine.memory_devices: not a list of at most 4096 slots"},
    {"MemoryDeviceOfNegativeSize",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": "
                    "\"DDR4\", \"speed_mts\": null, \"rated_mts\": null, \"bytes\": -1}]"),
     "machine.memory_devices[0].bytes: -1 is out of range"},
    // Larger than SMBIOS can state: eight such summed would pass 2^63.
    {"MemoryDeviceBeyondSmbios",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": "
                    "\"DDR5\", \"speed_mts\": 4800, \"rated_mts\": null, \"bytes\": "
                    "2251799812636673}]"),
     "machine.memory_devices[0].bytes: 2251799812636673 is out of range"},
    {"MemoryDeviceSpeedZero",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": "
                    "null, \"speed_mts\": 0, \"rated_mts\": null, \"bytes\": 0}]"),
     "machine.memory_devices[0].speed_mts: 0 is out of range"},
    {"MemoryDeviceTypeTooLong",
     SpoiledMachine("\"date\": null",
                    "\"date\": null, \"memory_devices\": [{\"locator\": null, \"type\": \"" +
                        std::string(200, 'D') +
                        "\", \"speed_mts\": null, \"rated_mts\": null, \"bytes\": 0}]"),
     "machine.memory_devices[0].type: longer than 192 bytes"},
    {"CpuListAgainstItsCount",
     SpoiledMachine("\"date\": null", "\"date\": null, \"usable_cpus\": 2, "
                                         "\"usable_cpu_list\": \"0-4294967295\""),
     "machine.usable_cpu_list: not a list of CPUs"},
    {"CpuListOfOtherCount",
     SpoiledMachine("\"date\": null", "\"date\": null, \"usable_cpus\": 2, "
                                         "\"usable_cpu_list\": \"0-3\""),
     "machine.usable_cpu_list: names 4 CPUs, but usable_cpus is 2"},
    {"MachineDateNotADate", SpoiledMachine("\"date\": null", "\"date\": \"yesterday\""),
     "machine.date: not a date in UTC as ISO 8601 writes it"},
    {"MachineDateNotUtc",
     SpoiledMachine("\"date\": null", "\"date\": \"2026-12-14T06:40:00+01:00\""),
     "machine.date: not a date in UTC"},
    {"RunDateThirteenthMonth",
     SpoiledRun("\"failure\": null", "\"failure\": null, \"date\": \"2026-13-01T00:00:00Z\""),
     "runs[0].date: not a date in UTC"},
    // Beyond what a double holds, as NaN and infinity would be written: the
    // field is named.
    {"InfinityNamesItsField",
     SpoiledMachine("\"date\": null", "\"date\": null, \"steal_share\": 1e999"),
     "not valid JSON at machine.steal_share: "},
    {"InfinityInARunNamesItsField", SpoiledRun("\"line\": 1", "\"line\": -1e999"),
     "not valid JSON at runs[0].line: "},
};

// GoogleTest finds this by the type of its argument and uses it to print a parameter. Without it
// the bytes of the struct would be printed, pointers included, which says nothing about the case
// and can change from run to run.
void PrintTo(const RefusedCase& c, std::ostream* os) { *os << c.name; }

// The fixture adds no state; it exists to give TEST_P a parameter type and a suite name.
class Refused : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(Refused, SavedResultsThatAreNotOursOrImpossible) {
  const RefusedCase& c = GetParam();
  std::vector<::Run> runs;
  ::Machine machine;
  Measured measured;
  std::string why;
  // For the oversized case the source alone is kMaxSavedBytes long, so the document with the text
  // around it is sure to pass the limit. The quotes are added on both sides of the letters, so
  // what is refused is its size and not its syntax.
  const std::string json =
      c.source_bytes == 0 ? c.json
                          : SpoiledRun("\"a\"", "\"" + std::string(c.source_bytes, 'a') + "\"");
  // No list of warnings is passed, since these faults lie in the format, the machine or the runs,
  // for which the reader gives up the whole document and puts the reason into why.
  EXPECT_FALSE(ReadSavedResults(json, &runs, &machine, &measured, &why));
  EXPECT_NE(why.find(c.why), std::string::npos) << why;
  // A refusal must not leave runs behind, even where the fault comes after a part that could be
  // read, so a caller that ignores the result doesn't go on with half a file.
  EXPECT_TRUE(runs.empty());
}

// ValuesIn copies the table into the suite, and the function below makes the case's name the last
// part of the test's name. GoogleTest requires such names to be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, Refused, ::testing::ValuesIn(kRefusedCases),
                         [](const ::testing::TestParamInfo<RefusedCase>& info) {
                           return std::string(info.param.name);
                         });

// A measurement saved beside the runs (the curve, the sweep, the stated
// peak) with a field of the wrong type or out of its range: the runs are
// read, and the measurement is left out with its reason.
struct LeftOutCase {
  // Another test file has a struct of this name with other members. Both are in unnamed
  // namespaces, so each name belongs to its own file and the two don't clash when linked into one
  // program.
  const char* name;
  std::string json;
  const char* why;  // part of the reason
};
// The values are chosen against the valid sweep and curve above. A slowest repetition of 91 is
// above the point's 90.5; a ran_on without its null has three entries where two threads need four;
// a CPU numbered 1048576, which is 2^20, is refused. A null is accepted in ran_on but not in cpus,
// so the case that puts one there expects "not an integer".
const LeftOutCase kLeftOutCases[] = {
    {"CurveWithNineThreads", SpoiledCurve("\"threads\": 1", "\"threads\": 9"),
     "hierarchy.points[0].threads: 9 is out of range 1..8"},
    {"CurveWithNegativeBandwidth", SpoiledCurve("\"gbps\": 50.5", "\"gbps\": -1"),
     "hierarchy.points[0].gbps: not a number from 0"},
    {"CurveWithoutPoints", SpoiledCurve(kSavedPoint, ""), "hierarchy.points: not a list of 1 to"},
    {"CurveOfNoBytes", SpoiledCurve("\"bytes\": 1048576", "\"bytes\": 0"),
     "hierarchy.points[0].bytes: 0 is out of range"},
    {"DiscardedNotABoolean", SpoiledCurve("\"discarded\": false", "\"discarded\": \"no\""),
     "hierarchy.points[0].discarded: not true or false"},
    {"SecondsAsText", SpoiledCurve("\"measured_seconds\": 6.5", "\"measured_seconds\": \"6\""),
     "hierarchy.measured_seconds: not a number"},
    {"ScalingPointOfNoThreads", SpoiledScaling("\"threads\": 2", "\"threads\": 0"),
     "scaling.points[0].threads: 0 is out of range"},
    {"ScalingPointOfAnotherPlacement",
     SpoiledScaling("\"placement\": \"spread\"", "\"placement\": \"other\""),
     "scaling.points[0].placement: not one of the placements listed"},
    {"ScalingCpusNotOnePerThread", SpoiledScaling("\"cpus\": [0, 1]", "\"cpus\": [0]"),
     "scaling.points[0].cpus: not a list of a CPU per thread"},
    {"ScalingRanOnShort", SpoiledScaling("[0, 0, 1, null]", "[0, 0, 1]"),
     "scaling.points[0].ran_on: not a list of two CPUs per thread"},
    {"ScalingNegativeCpu", SpoiledScaling("[0, 0, 1, null]", "[0, 0, -1, null]"),
     "scaling.points[0].ran_on[2]: -1 is out of range"},
    {"ScalingCpuAboveAnyNumber", SpoiledScaling("\"cpus\": [0, 1]", "\"cpus\": [0, 1048576]"),
     "scaling.points[0].cpus[1]: 1048576 is out of range"},
    {"ScalingCpuNull", SpoiledScaling("\"cpus\": [0, 1]", "\"cpus\": [null, 1]"),
     "scaling.points[0].cpus[0]: not an integer"},
    {"ScalingCpuFraction", SpoiledScaling("[0, 0, 1, null]", "[0, 0.5, 1, null]"),
     "scaling.points[0].ran_on[1]: not an integer"},
    {"ScalingBandwidthAsText", SpoiledScaling("\"gbps\": 90.5", "\"gbps\": \"fast\""),
     "scaling.points[0].gbps: not a number"},
    // The slowest repetition of a point is no faster than the point, its fastest.
    {"ScalingSlowestAboveThePoint",
     SpoiledScaling("\"moved\": false", "\"moved\": false, \"slowest_gbps\": 91"),
     "scaling.points[0].slowest_gbps: faster than the point, its fastest repetition"},
    {"ScalingSlowestAsText",
     SpoiledScaling("\"moved\": false", "\"moved\": false, \"slowest_gbps\": \"80\""),
     "scaling.points[0].slowest_gbps: not a number"},
    {"ScalingProbeBelowZero", SpoiledScaling("\"moved\": false", "\"moved\": false, \"probe_gbps\": -1"),
     "scaling.points[0].probe_gbps: not a number from 0 to"},
    {"ScalingProbeAsText", SpoiledScaling("\"moved\": false", "\"moved\": false, \"probe_gbps\": \"20\""),
     "scaling.points[0].probe_gbps: not a number from 0 to"},
    {"ScalingProbeBeyondAnyMemory",
     SpoiledScaling("\"moved\": false", "\"moved\": false, \"probe_gbps\": 1e6"),
     "scaling.points[0].probe_gbps: not a number from 0 to"},
    {"ScalingWithoutPlacements", SpoiledScaling("[\"spread\"]", "[]"),
     "scaling.placements: not a list of 1 to"},
    {"ScalingPinnedAsText", SpoiledScaling("\"pinned\": true", "\"pinned\": 1"),
     "scaling.pinned: not true or false"},
    {"ScalingRoundsNegative", SpoiledScaling("\"rounds\": 1", "\"rounds\": -1"),
     "scaling.rounds: -1 is out of range"},
    {"ScalingPagesOffNodeAboveSampled",
     SpoiledScaling("\"moved\": false}]", "\"moved\": false}], \"pages\": [{\"placement\": "
                                          "\"spread\", \"sampled\": 10, \"off_node\": 11}]"),
     "scaling.pages[0].off_node: 11 is out of range 0..10"},
    {"ScalingPagesOfAnotherPlacement",
     SpoiledScaling("\"moved\": false}]", "\"moved\": false}], \"pages\": [{\"placement\": "
                                          "\"compact\", \"sampled\": 10, \"off_node\": 0}]"),
     "scaling.pages[0].placement: not one of the placements listed"},
    {"StatedPeakZero", WithTopLevel("\"stated_peak_gbps\": 0"), "stated_peak_gbps: not above 0"},
    {"StatedPeakAsText", WithTopLevel("\"stated_peak_gbps\": \"high\""),
     "stated_peak_gbps: not a number"},
    {"ScalingOtherWorkAboveAll",
     SpoiledScaling("\"other_work_share\": 0.01", "\"other_work_share\": 2"),
     "scaling.other_work_share: not a number from 0 to 1"},
};

// Printed by name for the same reason as the refused cases; the overload is chosen by the type of
// the parameter.
void PrintTo(const LeftOutCase& c, std::ostream* os) { *os << c.name; }

class LeftOut : public ::testing::TestWithParam<LeftOutCase> {};

// This is the counterpart of Refused: there a bad field costs the whole document, here it costs
// the one measurement it belongs to, and reading still succeeds.
TEST_P(LeftOut, MeasurementsBesideTheRunsWithABadField) {
  const LeftOutCase& c = GetParam();
  std::vector<::Run> runs;
  ::Machine machine;
  Measured measured;
  std::string why;
  // The reason for a measurement left out goes into this list and not into why, because the read
  // as a whole succeeds. A caller that passes no list has no other sign in the arguments than the
  // measurement being absent.
  std::vector<std::string> warnings;
  ASSERT_TRUE(ReadSavedResults(c.json, &runs, &machine, &measured, &why, &warnings)) << why;
  EXPECT_EQ(runs.size(), 1u);
  // Each document in the table carries a single measurement beside its run, so all three have to
  // be absent here. A spoiled sweep, for example, must not leave its valid counts behind and pass
  // as measured.
  EXPECT_FALSE(measured.hierarchy.measured() || measured.scaling.measured() ||
               measured.stated_peak_gbps > 0);
  // Exactly one warning is expected: the first bad field ends the reading of that measurement, and
  // its size is asserted before warnings[0] is used.
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find(" left out: "), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find(c.why), std::string::npos) << warnings[0];
}

INSTANTIATE_TEST_SUITE_P(Cases, LeftOut, ::testing::ValuesIn(kLeftOutCases),
                         [](const ::testing::TestParamInfo<LeftOutCase>& info) {
                           return std::string(info.param.name);
                         });

// The document the refused cases spoil is itself read, and so are failures
// saved before "slots" existed.
TEST(SavedResults, TheUnspoiledDocumentIsRead) {
  // The three documents are a plain one, one with an unspoiled curve, and one whose second trial
  // failed at slot 1 with no slots field. Without this test the refused cases could pass because
  // the common document itself was bad. The list of temporaries lives until the loop ends, so
  // binding json by reference is valid.
  for (const std::string& json :
       {Saved("1", kSavedMachine, kSavedRun), SpoiledCurve("6.5", "6.5"),
        SpoiledRun("[1, 2, 3, 4, 5, 6, 7, 8], \"complete\": true, \"failure\": null",
            "[1], \"complete\": false, \"failure\": {\"trial\": 2, \"slot\": 1, \"kind\": "
            "\"allocation\"}")}) {
    // The outputs are declared anew for each document, so the count of one run below can't include
    // a run from the document before.
    std::vector<::Run> runs;
    ::Machine machine;
    Measured measured;
    std::string why;
    EXPECT_TRUE(ReadSavedResults(json, &runs, &machine, &measured, &why)) << why;
    EXPECT_EQ(runs.size(), 1u);
  }
}

// ---- what the system did not tell is shown as unknown, never as a number ----

struct UnknownCase {
  const char* name;
  // This is raw JSON for one or more members, without a leading comma; the test adds the comma
  // when it places them after the null date.
  std::string machine;  // fields added to the saved machine
  std::string hierarchy;  // the saved curve; "" for none
  std::vector<std::string> want;     // parts the notes hold
  // These are searched for in the whole text of the notes and the verdict, so a short part such as
  // "-1" also forbids a range of CPUs ending in 1. The case for a node with CPUs 0-1 therefore
  // looks for "0.0 GiB" instead.
  std::vector<std::string> not_want;  // parts they must not hold
};

// The points are passed as finished JSON objects separated by commas, so a case sets their order
// and number. No limit is given for memory, and the curve says it was measured on 2 CPUs.
std::string CurveOf(const std::string& points) {
  return "{\"measured_seconds\": 6.5, \"limit_bytes\": null, \"major_faults_checked\": "
         "true, \"cpus\": 2, \"points\": [" + points + "]}";
}

const UnknownCase kUnknownCases[] = {
    {"FamilyWithoutModelAndStepping",
     "\"cpu\": {\"vendor\": \"GenuineIntel\", \"family\": 6, \"model\": null, "
     "\"stepping\": null}",
     "", {"GenuineIntel family 6 model unknown stepping unknown"}, {"-1"}},
    {"SignatureWithoutVendor",
     "\"cpu\": {\"vendor\": null, \"family\": 6, \"model\": 85, \"stepping\": 4}", "",
     {"CPU vendor unknown family 6 model 85 stepping 4"}, {}},
    {"SocketsAlone",
     "\"topology\": {\"sockets\": 2, \"cores_per_socket\": null, \"threads_per_core\": null}",
     "", {"2 sockets (cores per socket and threads per core unknown)"}, {"0 cores", "0 threads"}},
    {"SingularForms",
     "\"topology\": {\"sockets\": 1, \"cores_per_socket\": 2, \"threads_per_core\": 1}", "",
     {"context: 1 socket x 2 cores x 1 thread"}, {"1 threads"}},
    {"MemorySlots",
     "\"memory_devices\": [{\"locator\": \"A1\", \"type\": \"DDR4\", \"speed_mts\": 2933, "
     "\"rated_mts\": 3200, \"bytes\": 17179869184}, {\"locator\": \"A2\", \"type\": null, "
     "\"speed_mts\": null, \"rated_mts\": null, \"bytes\": 0}]",
     "", {"memory devices (SMBIOS): 1 x DDR4-2933 (rated 3200), 16 GiB, 1 slot empty"}, {}},
    {"MemorySlotsNoneListed", "\"memory_devices\": []", "",
     {"memory devices (SMBIOS): none listed"}, {}},
    {"NodeMemoryNotTold",
     "\"numa_nodes\": [{\"node\": 0, \"cpus\": \"0-1\", \"memory_bytes\": null}]", "",
     {"1 NUMA node (0: CPUs 0-1, memory unknown)"}, {"0.0 GiB"}},
    {"CurvePointsInReverse", "",
     CurveOf("{\"threads\": 1, \"bytes\": 759169024, \"gbps\": 30, \"discarded\": false}, "
             "{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 90, \"discarded\": false}"),
     {"over private arrays from 1.0 MiB up"}, {"from 724 MiB up"}},
    {"EveryPointDiscarded", "",
     CurveOf("{\"threads\": 1, \"bytes\": 1048576, \"gbps\": 90, \"discarded\": true}"),
     {"1 thread: every point discarded (the system paged during each)",
      "every point of the measured curve at 1 thread was discarded"},
     {"largest size tried: 0.0 MiB"}},
};

void PrintTo(const UnknownCase& c, std::ostream* os) { *os << c.name; }

class ShownAsUnknown : public ::testing::TestWithParam<UnknownCase> {};

TEST_P(ShownAsUnknown, NeverAsANumber) {
  const UnknownCase& c = GetParam();
  std::string machine = kSavedMachine;
  // The null date is kept and the new members follow it, so the machine stays complete. An empty
  // string means the case is about the curve, and the machine is used as it is.
  if (!c.machine.empty()) machine = With(machine, "\"date\": null", "\"date\": null, " + c.machine);
  std::string json = Saved("1", machine, kSavedRun);
  if (!c.hierarchy.empty()) {
    // The curve is added at the top level beside the runs, by reopening the document at its last
    // brace.
    json = json.substr(0, json.size() - 1) + ", \"hierarchy\": " + c.hierarchy + "}";
  }
  std::vector<::Run> runs;
  Machine read;
  Measured measured;
  std::string why;
  ASSERT_TRUE(ReadSavedResults(json, &runs, &read, &measured, &why)) << why;
  // The one saved run is summarized again from its times, as the document is the sole source here.
  // That run gives the row whose verdict is taken below with verdicts[0].
  std::vector<Row> rows = Summarize(runs);
  // The notes and the words of the verdict are printed into one string, so a part is found
  // wherever it is stated and a case need not say which of them holds it. Full detail is asked
  // for, so that the lines about context and devices are there to be searched.
  const std::string notes = ::testing::PrintToString(NotesOf(read, measured, Provenance(), rows, Detail::kFull)) +
                            ::testing::PrintToString(
                                VerdictWords(JudgeRows(read, measured, rows).verdicts[0]));
  for (const std::string& want : c.want) {
    // The whole text is added to the failure message, since a wanted part is more often worded
    // differently than absent.
    EXPECT_NE(notes.find(want), std::string::npos) << "missing: " << want << "\n" << notes;
  }
  for (const std::string& wrong : c.not_want) {
    // This is the half that guards against a placeholder such as -1 or 0 being shown as though it
    // had been measured. The wanted parts alone wouldn't catch it, as both could appear in the
    // same notes.
    EXPECT_EQ(notes.find(wrong), std::string::npos) << "shown: " << wrong << "\n" << notes;
  }
}

// The table's names become the last part of the test names here too, so one field can be run alone
// with a filter.
INSTANTIATE_TEST_SUITE_P(Fields, ShownAsUnknown, ::testing::ValuesIn(kUnknownCases),
                         [](const ::testing::TestParamInfo<UnknownCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
