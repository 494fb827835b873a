// A writable argument vector as a spooler passes it to an output program:
// the program name, the arguments, and a terminating null.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace harness {

struct SpoolerArgs {
  std::vector<std::string> texts;
  std::vector<char*> pointers;

  explicit SpoolerArgs(std::vector<std::string> list, const char* program = "serialprint")
      : texts(std::move(list)) {
    texts.insert(texts.begin(), program);
    for (std::string& text : texts) pointers.push_back(text.data());
    pointers.push_back(nullptr);
  }
  SpoolerArgs(const SpoolerArgs&) = delete;
  SpoolerArgs& operator=(const SpoolerArgs&) = delete;

  int argc() const { return static_cast<int>(texts.size()); }
  char** argv() { return pointers.data(); }
};

}  // namespace harness
