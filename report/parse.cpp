// Reading memscale's output: report lines "NumThread=N<TAB>ms<TAB>" and the
// failure lines "Thread #k creation failed" / "Thread #k allocation failed".
#include "memscale.h"
#include "report.h"

namespace {

// The most digits a number of memscale's may have: a 32-bit value.
constexpr size_t kMaxDigits = 10;

// A line being matched from the left, piece by piece.
struct Cursor {
  // Borrowed, not copied: the line must outlive the cursor. Copying a cursor copies only the
  // position, which makes a second attempt from the same place cheap.
  const std::string& text;
  size_t at;

  // Moves past the literal only on a full match; on a mismatch the position stays where it was.
  bool Literal(const char* literal) {
    const std::string expected(literal);
    if (text.compare(at, expected.size(), expected) != 0) return false;
    at += expected.size();
    return true;
  }
  // Takes decimal digits only, so a sign or a leading space fails. *value is written even when the
  // match fails, so it counts only after true.
  bool Number(long* value) {
    size_t digits = 0;
    long v = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < kMaxDigits) {
      v = v * 10 + (text[at] - '0');
      ++at;
      ++digits;
    }
    *value = v;
    // A digit still waiting means the cap stopped the loop: an eleven-digit number is refused
    // whole, not cut to its first ten.
    return digits > 0 && !(at < text.size() && text[at] >= '0' && text[at] <= '9');
  }
  bool AtEnd() const { return at == text.size(); }
};

// "NumThread=N<TAB>ms<TAB>"
bool MatchReport(const std::string& text, long* n, long* ms) {
  Cursor c{text, 0};
  return c.Literal("NumThread=") && c.Number(n) && c.Literal("\t") && c.Number(ms) &&
         c.Literal("\t") && c.AtEnd();
}

// "Thread #k creation failed" or "Thread #k allocation failed"
bool MatchFailure(const std::string& text, long* slot, std::string* kind) {
  Cursor c{text, 0};
  if (!c.Literal("Thread #") || !c.Number(slot) || !c.Literal(" ")) return false;
  for (const char* k : {"creation", "allocation"}) {
    // Each kind is tried on a copy, so a failed try at "creation" leaves c in place for
    // "allocation".
    Cursor rest = c;
    if (rest.Literal(k) && rest.Literal(" failed") && rest.AtEnd()) {
      *kind = k;
      return true;
    }
  }
  return false;
}

// Always false, so that a caller can record the error and return in one statement.
bool Fail(ParseError* error, const std::string& source, int line, const std::string& text,
          const std::string& why) {
  *error = ParseError{source, line, text, why};
  return false;
}

}  // namespace

// Appends to *runs and stops at the first line that does not fit, a blank one included; what was
// appended before it stays there.
bool ParseRuns(std::istream& in, const std::string& source, std::vector<Run>* runs,
               ParseError* error) {
  bool open = false;  // the last run in *runs may still take lines
  std::string text;
  int line = 0;
  long n = 0, ms = 0, slot = 0;
  std::string kind;
  while (std::getline(in, text)) {
    ++line;
    if (!text.empty() && text.back() == '\r') text.pop_back();  // Windows line ending

    if (MatchReport(text, &n, &ms)) {
      if (n < 1 || n > MAX_THREADS) {
        return Fail(error, source, line, text, "worker count out of range 1.." +
                                                   std::to_string(MAX_THREADS));
      }
      if (n == 1) {
        if (open) runs->back().end = RunEnd::kInterrupted;
        runs->push_back(Run{source, line, {}, RunEnd::kInterrupted, 0, 0, ""});
        open = true;
      } else if (!open || static_cast<long>(runs->back().ms.size()) != n - 1) {
        const long expected = open ? static_cast<long>(runs->back().ms.size()) + 1 : 1;
        return Fail(error, source, line, text,
                    "out of order: expected NumThread=" + std::to_string(expected));
      }
      // The order check above keeps ms[i] the time of the trial with i + 1 workers.
      runs->back().ms.push_back(ms);
      if (n == MAX_THREADS) {
        runs->back().end = RunEnd::kComplete;
        open = false;
      }
    } else if (MatchFailure(text, &slot, &kind)) {
      if (!open) {
        // Nothing printed before it: the run failed in its first trial.
        runs->push_back(Run{source, line, {}, RunEnd::kFailed, 0, 0, ""});
      }
      Run& run = runs->back();
      // The failing trial is the one after the last time printed: three times mean it had 4
      // workers, whose slots are 0 to 3.
      const int trial = static_cast<int>(run.ms.size()) + 1;
      if (slot >= trial) {
        return Fail(error, source, line, text,
                    "the trial with " + std::to_string(trial) + " workers has no worker #" +
                        std::to_string(slot));
      }
      run.end = RunEnd::kFailed;
      run.failed_trial = trial;
      // The cast loses nothing: slot is below trial here, which is an int.
      run.failed_slot = static_cast<int>(slot);
      run.failure = kind;
      open = false;
    } else {
      return Fail(error, source, line, text, "not a line of memscale's output");
    }
  }
  return true;  // an open run stays kInterrupted
}

// With three times and slot 2 failing at creation: "incomplete: worker #2 could not be started in
// the trial with 4 workers (creation failed); trials 1-3 finished".
std::string DescribeEnd(const Run& run) {
  const std::string finished =
      run.ms.empty() ? "no trial finished"
                     : (run.ms.size() == 1 ? "trial 1 finished"
                                           : "trials 1-" + std::to_string(run.ms.size()) +
                                                 " finished");
  switch (run.end) {
    case RunEnd::kComplete:
      return "complete";
    case RunEnd::kFailed:
      return "incomplete: worker #" + std::to_string(run.failed_slot) +
             (run.failure == "creation" ? " could not be started"
                                        : " could not get its array") +
             " in the trial with " + std::to_string(run.failed_trial) + " workers (" +
             run.failure + " failed); " + finished;
    case RunEnd::kInterrupted:
      break;
  }
  return "incomplete: the lines stop without a failure line; " + finished;
}
