#pragma once
// A terminal's description loaded as the reader loads it, for a terminal
// whose output goes to a file: what it received is read back from the file.
#include <sys/stat.h>
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>

// The few terminfo calls the tests need, declared here: term.h would bring
// macros with common names (lines, columns) into every test.
extern "C" {
struct term;
int setupterm(const char* name, int fd, int* status);
struct term* set_curterm(struct term* terminal);
int del_curterm(struct term* terminal);
int tigetflag(const char* name);
char* tigetstr(const char* name);
}

namespace quire::host::testing {

class DescriptionOnFile {
 public:
  explicit DescriptionOnFile(const char* term) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    out_ = std::tmpfile();
    int status = 0;
    if (out_ == nullptr || setupterm(term, fileno(out_), &status) != 0) return;
    description_ = set_curterm(nullptr);  // the one just made, which stays the current one
    set_curterm(description_);
  }
  ~DescriptionOnFile() {
    if (description_ != nullptr) del_curterm(description_);
    if (out_ != nullptr) std::fclose(out_);
  }
  DescriptionOnFile(const DescriptionOnFile&) = delete;
  DescriptionOnFile& operator=(const DescriptionOnFile&) = delete;

  bool Ok() const { return description_ != nullptr; }
  int OutputFd() const { return fileno(out_); }
  // Everything the terminal has received.
  std::string Output() {
    std::string bytes(static_cast<std::size_t>(OutputBytes()), '\0');
    ssize_t got = pread(fileno(out_), bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }
  // Bytes the terminal has received so far.
  long OutputBytes() {
    struct stat info {};
    fstat(fileno(out_), &info);
    return static_cast<long>(info.st_size);
  }

 private:
  FILE* out_ = nullptr;
  struct term* description_ = nullptr;
};

}  // namespace quire::host::testing
