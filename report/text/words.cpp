// A command prefix split into words the way a person types them, by this
// program itself: blanks separate words, quotes keep blanks in one, and
// nothing else is special. No expansion, substitution or operator exists:
// "$(x)", ";" and "*" are characters of a word.
#include "text/text.h"

bool SplitWords(const std::string& text, std::vector<std::string>* words, std::string* error) {
  words->clear();
  std::string word;
  bool in_word = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words->push_back(word);
      word.clear();
      in_word = false;
    } else if (c == '\'' || c == '"') {
      // Up to the same quote; inside double quotes a backslash keeps the
      // next double quote or backslash.
      const size_t close = i;
      for (++i; i < text.size() && text[i] != c; ++i) {
        if (c == '"' && text[i] == '\\' && i + 1 < text.size() &&
            (text[i + 1] == '"' || text[i + 1] == '\\')) {
          ++i;
        }
        word += text[i];
      }
      if (i == text.size()) {
        *error = std::string("a ") + (c == '"' ? "double" : "single") + " quote at character " +
                 std::to_string(close + 1) + " is not closed";
        return false;
      }
      in_word = true;
    } else if (c == '\\' && i + 1 < text.size()) {
      word += text[++i];
      in_word = true;
    } else {
      word += c;
      in_word = true;
    }
  }
  if (in_word) words->push_back(word);
  return true;
}
