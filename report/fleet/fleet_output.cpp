// The fleet for people and for scripts: a table per group, a CSV row per
// machine, and the JSON other tools read.
#include <cmath>
#include <cstdio>
#include <nlohmann/json.hpp>

#include "fleet/fleet.h"
#include "output/output.h"
#include "text/text.h"

namespace {

using Json = nlohmann::ordered_json;

const char* SourceName(FleetSource source) {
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

std::string MemberVerdict(const FleetGroup& g, const FleetMember& member) {
  if (!g.judged) return "not judged";
  return member.outlier ? "below its group" : "alike";
}

// A figure to three decimals, as saved results keep them.
double Rounded(double value) { return std::round(value * 1000) / 1000; }

}  // namespace

void WriteFleetTable(std::ostream& out, const std::vector<FleetMachine>& machines,
                     const Fleet& fleet, const std::vector<FleetSkipped>& skipped) {
  size_t outliers = 0;
  for (const FleetGroup& g : fleet.groups) {
    for (const FleetMember& member : g.members) outliers += member.outlier;
  }
  out << "memscale-report: " << machines.size() << (machines.size() == 1 ? " machine" : " machines")
      << " in " << fleet.groups.size() << (fleet.groups.size() == 1 ? " group" : " groups") << ", "
      << outliers << " below its group" << (skipped.empty() ? ""
                          : ", " + std::to_string(skipped.size()) +
                                (skipped.size() == 1 ? " file left out" : " files left out")) << "\n"
      << "GB/s: the sweep's plateau (else memscale's highest trial), decimal, read and written; "
         "share: of the group's median\n";
  char line[512];
  for (const FleetGroup& g : fleet.groups) {
    out << "\ngroup: " << Printable(g.signature) << ": " << g.members.size()
        << (g.members.size() == 1 ? " machine" : " machines") << ", median "
        << NumberText("%.1f", g.median_gbps) << " GB/s, spread " << NumberText("%.1f", g.spread_gbps)
        << (g.judged ? "" : " (too few machines to tell which lies low)") << "\n";
    snprintf(line, sizeof line, "%-24s %9s %9s %6s %6s  %s\n", "machine", "GB/s", "1 thread",
             "sat.", "share", "verdict");
    out << line;
    for (const FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      const std::string name = Printable(m.host.empty() ? m.file : m.host);
      snprintf(line, sizeof line, "%-24s %9.1f %9s %6s %5.0f%%  %s", name.c_str(), m.figure_gbps,
               m.memory_gbps > 0 ? NumberText("%.1f", m.memory_gbps).c_str() : "-",
               m.saturation_threads > 0 ? std::to_string(m.saturation_threads).c_str() : "-",
               100 * member.share, MemberVerdict(g, member).c_str());
      out << line;
      // What differs is what the system tells, not a measurement of it.
      if (member.outlier) {
        out << (member.causes.empty() ? ": " : ": likely cause: ")
            << Printable(FleetCauseWords(member));
      }
      out << "\n";
    }
  }
  for (size_t i : fleet.no_figure) {
    out << "\nno figure: " << Printable(machines[i].file) << ": it holds no sweep and no trial bandwidth\n";
  }
  for (const FleetSkipped& s : skipped) {
    out << "left out: " << Printable(s.file) << ": " << Printable(s.why) << "\n";
  }
}

void WriteFleetCsv(std::ostream& out, const std::vector<FleetMachine>& machines,
                   const Fleet& fleet) {
  out << "group,file,host,gbps,source,one_thread_gbps,saturation_threads,share_of_group,outlier,"
         "cause\n";
  const auto field = [](const std::string& text) { return CsvText(text); };
  for (size_t k = 0; k < fleet.groups.size(); ++k) {
    const FleetGroup& g = fleet.groups[k];
    for (const FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      out << k + 1 << ',' << field(m.file) << ',' << field(m.host) << ','
          << NumberText("%.3f", m.figure_gbps) << ',' << SourceName(m.source) << ','
          << NumberText("%.3f", m.memory_gbps) << ',' << m.saturation_threads << ','
          << NumberText("%.4f", member.share) << ',' << (member.outlier ? "true" : "false") << ','
          << field(member.outlier ? FleetCauseWords(member) : "") << "\n";
    }
  }
}

void WriteFleetJson(std::ostream& out, const std::vector<FleetMachine>& machines,
                    const Fleet& fleet, const std::vector<FleetSkipped>& skipped) {
  Json groups = Json::array();
  for (const FleetGroup& g : fleet.groups) {
    Json members = Json::array();
    for (const FleetMember& member : g.members) {
      const FleetMachine& m = machines[member.machine];
      Json causes = Json::array();
      for (const FleetCause& c : member.causes) causes.push_back({{"what", c.what}, {"group", c.group}});
      members.push_back({{"file", m.file},
                         {"host", m.host},
                         {"figure", Rounded(m.figure_gbps)},
                         {"source", SourceName(m.source)},
                         {"one_thread_gbps", m.memory_gbps > 0 ? Json(Rounded(m.memory_gbps)) : Json(nullptr)},
                         {"saturation_threads", m.saturation_threads > 0 ? Json(m.saturation_threads) : Json(nullptr)},
                         {"share_of_group", Rounded(member.share)},
                         {"outlier", member.outlier},
                         {"cause", member.outlier ? Json(FleetCauseWords(member)) : Json(nullptr)},
                         {"differences", causes}});
    }
    groups.push_back({{"signature", g.signature},
                      {"median", Rounded(g.median_gbps)},
                      {"spread", Rounded(g.spread_gbps)},
                      {"judged", g.judged},
                      {"machines", members}});
  }
  Json left_out = Json::array();
  for (const FleetSkipped& s : skipped) left_out.push_back({{"file", s.file}, {"why", s.why}});
  Json no_figure = Json::array();
  for (size_t i : fleet.no_figure) no_figure.push_back(machines[i].file);
  const Json doc = {{"format", "memscale-report-fleet"},
                    {"format_version", 1},
                    {"fleet",
                     {{"figure", "the thread sweep's plateau, else memscale's highest trial, GB/s"},
                      {"outlier_rule",
                       "below the group's median by more than 3 x 1.4826 x its median absolute "
                       "deviation and more than 5 %, in groups of 3 machines or more"},
                      {"groups", groups},
                      {"no_figure", no_figure},
                      {"left_out", left_out}}}};
  out << doc.dump(2, ' ', false, nlohmann::json::error_handler_t::replace) << "\n";
}
