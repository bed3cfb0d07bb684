// Reading memscale's output: report lines "NumThread=N<TAB>ms<TAB>" and the
// failure lines "Thread #k creation failed" / "Thread #k allocation failed".
// One creation failure ends a run; allocation failures come one line per
// worker of the trial that got no array, in ascending order.
#include "core/memscale.h"
#include "runs/runs.h"

namespace {

// The most digits a number of memscale's may have: a 32-bit value.
constexpr size_t kMaxDigits = 10;

const char kExpected[] =
    "memscale's lines are \"NumThread=N<TAB>ms<TAB>\", \"Thread #k creation failed\" and "
    "\"Thread #k allocation failed\"";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// A line being matched from the left, piece by piece.
struct Cursor {
  const std::string& text;
  size_t at;

  bool Literal(const char* literal) {
    const std::string expected(literal);
    if (text.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
  }
  bool Number(long long* value) {
    size_t digits = 0;
    long long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < kMaxDigits) {
      v = v * 10 + (text[at] - '0');
      ++at;
      ++digits;
    }
    *value = v;
    return digits > 0 && !(at < text.size() && text[at] >= '0' && text[at] <= '9');
  }
  // One blank or more: memscale's tab, or what copy and paste made of it.
  bool Blanks() {
    const size_t from = at;
    while (at < text.size() && IsBlank(text[at])) ++at;
    return at > from;
  }
  // The end of the line, after any blanks.
  bool AtEnd() {
    Blanks();
    return at == text.size();
  }
};

// "NumThread=N<TAB>ms<TAB>"
bool MatchReport(const std::string& text, long long* n, long long* ms) {
  Cursor c{text, 0};
  return c.Literal("NumThread=") && c.Number(n) && c.Blanks() && c.Number(ms) && c.AtEnd();
}

// "Thread #k creation failed" or "Thread #k allocation failed"
bool MatchFailure(const std::string& text, long long* slot, Failure* kind) {
  Cursor c{text, 0};
  if (!c.Literal("Thread #") || !c.Number(slot) || !c.Literal(" ")) return false;
  for (const Failure k : {Failure::kCreation, Failure::kAllocation}) {
    Cursor rest = c;
    if (rest.Literal(FailureName(k)) && rest.Literal(" failed") && rest.AtEnd()) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Whether the rest of c's line is literal's beginning, short of its end.
bool EndsWithin(const Cursor& c, const char* literal) {
  const std::string expected(literal);
  const size_t rest = c.text.size() - c.at;
  return rest < expected.size() && expected.compare(0, rest, c.text, c.at, rest) == 0;
}

// Whether text is what a writer stopped in the middle of one of memscale's
// lines leaves: the line's beginning, short of its end. A report line is
// short of its end until the blank after its time, since any digit of the
// time may be the last one written.
bool CutShort(const std::string& text) {
  long long value = 0;
  Cursor report{text, 0};
  if (EndsWithin(report, "NumThread=")) return true;
  if (report.Literal("NumThread=")) {
    if (!report.Number(&value)) return false;
    if (report.at == text.size()) return true;  // "NumThread=8"
    if (!report.Blanks()) return false;
    if (report.at == text.size()) return true;  // "NumThread=8<TAB>"
    return report.Number(&value) && report.at == text.size();  // "NumThread=8<TAB>62"
  }
  Cursor failure{text, 0};
  if (EndsWithin(failure, "Thread #")) return true;
  if (!failure.Literal("Thread #")) return false;
  if (!failure.Number(&value)) return false;
  return EndsWithin(failure, " creation failed") || EndsWithin(failure, " allocation failed");
}

bool IsBlankLine(const std::string& text) {
  for (char c : text) {
    if (!IsBlank(c)) return false;
  }
  return true;
}

std::string Workers(long long n) {
  return std::to_string(n) + (n == 1 ? " worker" : " workers");
}

bool Fail(ParseError* error, const LineReader& r, const std::string& text,
          const std::string& why, const std::string& expected = "") {
  *error = ParseError{r.source, r.line, text, why, expected};
  return false;
}

bool StartRun(LineReader* r, const std::string& text, ParseError* error) {
  if (r->runs->size() >= kMaxRuns) {
    return Fail(error, *r, text,
                "more than " + std::to_string(kMaxRuns) + " runs: more than any set of runs holds");
  }
  r->runs->push_back(Run{r->source, r->line, {}, RunEnd::kInterrupted, 0, {}, Failure::kNone, ""});
  r->open = true;
  return true;
}

// A blank line before a line that continues the open run: memscale prints
// none inside a run.
bool BlankInsideRun(const LineReader& r, const std::string& text, ParseError* error) {
  return Fail(error, r, text,
              "line " + std::to_string(r.blank_in_run) +
                  " is blank, inside a run: memscale prints no blank line between its trials");
}

}  // namespace

bool TakeLine(LineReader* r, std::string text, ParseError* error) {
  ++r->line;
  if (!text.empty() && text.back() == '\r') text.pop_back();  // Windows line ending
  if (text.size() > kMaxLineBytes) {
    return Fail(error, *r, text, "not a line of memscale's output", kExpected);
  }
  if (IsBlankLine(text)) {
    if (r->open && r->blank_in_run == 0) r->blank_in_run = r->line;
    r->after_allocation_failure = false;  // no list of failures goes on past it
    return true;
  }
  const bool after_allocation_failure = r->after_allocation_failure;
  r->after_allocation_failure = false;

  long long n = 0, ms = 0, slot = 0;
  Failure kind = Failure::kNone;
  if (MatchReport(text, &n, &ms)) {
    if (n < 1 || n > MAX_THREADS) {
      return Fail(error, *r, text, "worker count out of range 1.." + std::to_string(MAX_THREADS));
    }
    if (n == 1) {
      if (r->open) r->runs->back().end = RunEnd::kInterrupted;
      r->blank_in_run = 0;
      if (!StartRun(r, text, error)) return false;
    } else if (!r->open || static_cast<long long>(r->runs->back().ms.size()) != n - 1) {
      const long long expected =
          r->open ? static_cast<long long>(r->runs->back().ms.size()) + 1 : 1;
      return Fail(error, *r, text, "out of order: expected NumThread=" + std::to_string(expected));
    } else if (r->blank_in_run != 0) {
      return BlankInsideRun(*r, text, error);
    }
    r->runs->back().ms.push_back(ms);
    if (n == MAX_THREADS) {
      r->runs->back().end = RunEnd::kComplete;
      r->open = false;
      r->blank_in_run = 0;
    }
    return true;
  }
  if (MatchFailure(text, &slot, &kind)) {
    // A further worker of the trial whose allocation failures are being listed.
    if (after_allocation_failure && kind == Failure::kAllocation && r->blank_in_run == 0) {
      Run& run = r->runs->back();
      if (slot > run.failed_slots.back() && slot < run.failed_trial) {
        run.failed_slots.push_back(static_cast<int>(slot));
        r->after_allocation_failure = true;
        return true;
      }
    }
    if (r->open && r->blank_in_run != 0) return BlankInsideRun(*r, text, error);
    // Nothing printed before it: the run failed in its first trial.
    if (!r->open && !StartRun(r, text, error)) return false;
    Run& run = r->runs->back();
    const int trial = static_cast<int>(run.ms.size()) + 1;
    if (slot >= trial) {
      return Fail(error, *r, text, "the trial with " + Workers(trial) + " has no worker #" +
                                       std::to_string(slot));
    }
    run.end = RunEnd::kFailed;
    run.failed_trial = trial;
    run.failed_slots = {static_cast<int>(slot)};
    run.failure = kind;
    r->open = false;
    r->blank_in_run = 0;
    r->after_allocation_failure = kind == Failure::kAllocation;
    return true;
  }
  return Fail(error, *r, text, "not a line of memscale's output", kExpected);
}

bool TakeUnendedLine(LineReader* r, std::string text, ParseError* error) {
  if (!text.empty() && text.back() == '\r') text.pop_back();
  if (IsBlankLine(text) || !CutShort(text)) return TakeLine(r, text, error);
  ++r->line;
  r->cut = ParseError{r->source, r->line, text,
                      "the last line is cut off (it ends with neither the tab after its figure "
                      "nor a line end, so its figure may have lost digits) and is left out",
                      "if it was whole, end it with a tab or a line end"};
  return true;
}

bool ParseRuns(std::istream& in, const std::string& source, std::vector<Run>* runs,
               ParseError* error, ParseError* cut) {
  LineReader reader{runs, source};
  std::string text;
  while (std::getline(in, text)) {
    // getline reaches the end of the input before a line end only on a
    // last line that has none.
    const bool ended = !in.eof();
    if (!(ended ? TakeLine(&reader, text, error) : TakeUnendedLine(&reader, text, error))) {
      return false;
    }
  }
  if (cut != nullptr) *cut = reader.cut;
  return true;  // an open run stays kInterrupted
}

const char* FailureName(Failure failure) {
  switch (failure) {
    case Failure::kCreation:
      return "creation";
    case Failure::kAllocation:
      return "allocation";
    case Failure::kNone:
      break;
  }
  return "";
}

std::string DescribeEnd(const Run& run) {
  const std::string finished =
      run.ms.empty() ? "no trial finished"
                     : (run.ms.size() == 1 ? "trial 1 finished"
                                           : "trials 1-" + std::to_string(run.ms.size()) +
                                                 " finished");
  switch (run.end) {
    case RunEnd::kComplete:
      return "complete";
    case RunEnd::kFailed: {
      std::string who;
      for (size_t i = 0; i < run.failed_slots.size(); ++i) {
        who += (i == 0 ? "#" : i + 1 == run.failed_slots.size() ? " and #" : ", #") +
               std::to_string(run.failed_slots[i]);
      }
      const bool one = run.failed_slots.size() == 1;
      return "incomplete: worker" + std::string(one ? " " : "s ") + who +
             (run.failure == Failure::kCreation ? " could not be started"
                                        : one ? " could not get its array"
                                              : " could not get their arrays") +
             " in the trial with " + Workers(run.failed_trial) + " (" + FailureName(run.failure) +
             " failed); " + finished;
    }
    case RunEnd::kInterrupted:
      break;
  }
  if (run.stopped) return "interrupted: stopped by the user (Ctrl-C); " + finished;
  return "incomplete: the lines stop without a failure line; " + finished;
}
