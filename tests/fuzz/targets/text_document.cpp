// A text file loaded, saved and loaded again: the second load must give
// the same lines as the first.
#include <cstring>
#include <vector>

#include "fuzz_support.h"
#include "menus/text_document.h"

namespace {

struct Snapshot {
  std::vector<std::string> text;
  std::vector<uint8_t> flags;
  bool operator==(const Snapshot&) const = default;
};

Snapshot snapshot() {
  Snapshot s;
  for (int i = 0; i < Document->line_count; ++i) {
    TextLine* line = document_line(i);
    s.text.emplace_back(line ? std::string(line->text, line->length) : std::string());
    s.flags.push_back(line ? line->flags : 0);
  }
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzz::write_file("doc.txt", data, size);
  if (load_document(path.c_str()) != 0) __builtin_trap();
  Snapshot first = snapshot();
  std::string copy = fuzz::scratch() + "/copy.txt";
  if (save_document(copy.c_str()) != 0) __builtin_trap();
  if (load_document(copy.c_str()) != 0) {
    // A document of one empty line is saved by deleting the file.
    if (!(first.text.size() == 1 && first.text[0].empty())) __builtin_trap();
    return 0;
  }
  if (!(snapshot() == first)) __builtin_trap();
  return 0;
}
