// The notes of a report of runs as texts, for the tests that read their
// words: the rows judged as the report judges them, then put in words.
#ifndef MEMSCALE_TESTS_REPORT_NOTES_H
#define MEMSCALE_TESTS_REPORT_NOTES_H

#include <string>
#include <vector>

#include "judge/judge.h"
#include "output/output.h"

inline std::vector<std::string> NotesOf(const Machine& machine, const Measured& measured,
                                        const Provenance& whose, const std::vector<Row>& rows,
                                        Detail detail) {
  std::vector<std::string> texts;
  const RunsReport report = JudgeRows(machine, measured, rows);
  for (const Note& note : RunsNotes(report, machine, measured, whose, detail)) {
    texts.push_back(note.text);
  }
  return texts;
}

// The headline of rows judged as the report judges them, in words.
inline std::string HeadlineOf(const Machine& machine, const Measured& measured,
                              const std::vector<Row>& rows) {
  const RunsReport report = JudgeRows(machine, measured, rows);
  return HeadlineWords(report.headline, report.scaling.saturations);
}

// The rows as the report judges them: each with its verdict and reach.
inline void JudgeRowsIn(const Machine& machine, const Hierarchy& hierarchy,
                        std::vector<Row>* rows) {
  Measured measured;
  measured.hierarchy = hierarchy;
  *rows = JudgeRows(machine, measured, *rows).rows;
}

#endif  // MEMSCALE_TESTS_REPORT_NOTES_H
