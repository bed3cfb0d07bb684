// The notes of a report of runs as texts, for the tests that read their
// words: the rows judged as the report judges them, then put in words.
#ifndef MEMSCALE_TESTS_REPORT_NOTES_H
#define MEMSCALE_TESTS_REPORT_NOTES_H

#include <string>
#include <vector>

#include "judge/judge.h"
#include "judge/report.h"
#include "output/output.h"

inline std::vector<std::string> NotesOf(const Machine& machine, const Measured& measured,
                                        const std::string& whose, const std::vector<Row>& rows,
                                        Detail detail) {
  std::vector<std::string> texts;
  const RunsReport report = JudgeRows(machine, measured, rows);
  for (const Note& note : RunsNotes(report, machine, measured, whose, detail)) {
    texts.push_back(note.text);
  }
  return texts;
}

#endif  // MEMSCALE_TESTS_REPORT_NOTES_H
