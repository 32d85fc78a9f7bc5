// Fuzzes the grammar reader and the caption-text normaliser with arbitrary bytes.

#include "board/grammar.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> sentences;
  std::string error;
  if (tv::board::ParseGrammar(text, &sentences, &error)) {
    // What parses must format back to the same bytes.
    if (tv::board::FormatGrammar(sentences) != text) std::abort();
  }
  std::string sentence = tv::board::NormalizeSentence(text);
  for (char c : sentence)
    if (!((c >= 'a' && c <= 'z') || c == '\'' || c == ' ')) std::abort();
  return 0;
}
