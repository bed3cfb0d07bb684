// The headline and the busy notes in other words than the report's own,
// linked around the real ones by the linker (--wrap): what picks notes by
// their kind still finds them; what picked them by their words would not.
#include <string>
#include <vector>

#include "judge/judge.h"

// The linker's names for HeadlineWords(const Finding&, const
// std::vector<Saturation>&) and BusyNotes(const Machine&, const
// std::vector<Row>&, const std::string&), and for the real ones.
extern "C" std::string __real__Z13HeadlineWordsB5cxx11RK7FindingRKSt6vectorI10SaturationSaIS3_EE(
    const Finding& finding, const std::vector<Saturation>& pinned);
extern "C" std::vector<std::string>
__real__Z9BusyNotesRK7MachineRKSt6vectorI3RowSaIS3_EERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const Machine& machine, const std::vector<Row>& rows, const std::string& prefix);

extern "C" std::string __wrap__Z13HeadlineWordsB5cxx11RK7FindingRKSt6vectorI10SaturationSaIS3_EE(
    const Finding& finding, const std::vector<Saturation>& pinned) {
  const std::string words =
      __real__Z13HeadlineWordsB5cxx11RK7FindingRKSt6vectorI10SaturationSaIS3_EE(finding, pinned);
  return words.empty() ? words : "REWORDED ANSWER, N = " + std::to_string(finding.stop_n);
}

extern "C" std::vector<std::string>
__wrap__Z9BusyNotesRK7MachineRKSt6vectorI3RowSaIS3_EERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
    const Machine& machine, const std::vector<Row>& rows, const std::string& prefix) {
  std::vector<std::string> notes =
      __real__Z9BusyNotesRK7MachineRKSt6vectorI3RowSaIS3_EERKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEE(
          machine, rows, prefix);
  for (std::string& note : notes) note = "REWORDED LOAD: " + std::to_string(notes.size());
  return notes;
}
