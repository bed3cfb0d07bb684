// Reading a page back: its saved results are the one JSON block it holds,
// found by its opening tag; the rest of the page is never parsed.
#include "page/page.h"

bool SavedJsonOfPage(const std::string& page, std::string* json, std::string* why) {
  json->clear();
  if (page.find(kPageGenerator) == std::string::npos) {
    *why = "an HTML page that is not memscale-report's (it names no generator memscale-report)";
    return false;
  }
  const size_t open = page.find(kPageDataOpen);
  if (open == std::string::npos) {
    *why = "a memscale-report page without its saved results (no block with id "
           "memscale-report-data)";
    return false;
  }
  const size_t from = open + sizeof kPageDataOpen - 1;
  if (page.find(kPageDataOpen, from) != std::string::npos) {
    *why = "a page with two blocks of saved results: which one is the report's is not known";
    return false;
  }
  const size_t close = page.find(kPageDataClose, from);
  if (close == std::string::npos) {
    *why = "a memscale-report page cut short: its saved results do not end";
    return false;
  }
  *json = page.substr(from, close - from);
  return true;
}
