#pragma once
// An ncurses screen on a pipe: keys are written into the pipe and read from
// it as from a terminal; output goes to a file whose size tells how many
// bytes the terminal would have received.
#include <curses.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <clocale>
#include <cstdio>
#include <string>

namespace quire::host::testing {

// A test's name made of a TERM for a parameterised test: letters and digits only.
struct TermName {
  template <typename Info>
  std::string operator()(const Info& info) const {
    std::string name = info.param;
    for (char& c : name)
      if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
  }
};

class CursesOnPipe {
 public:
  explicit CursesOnPipe(const char* term, int rows = 50, int columns = 80) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    if (pipe(fds_) != 0) return;
    in_ = fdopen(fds_[0], "r");
    out_ = std::tmpfile();
    screen_ = newterm(term, out_, in_);
    if (screen_ == nullptr) return;
    set_term(screen_);
    resize_term(rows, columns);
  }
  ~CursesOnPipe() {
    if (screen_ != nullptr) {
      endwin();
      delscreen(screen_);
    }
    if (in_ != nullptr) std::fclose(in_);
    if (fds_[1] >= 0) close(fds_[1]);
    if (out_ != nullptr) std::fclose(out_);
  }
  CursesOnPipe(const CursesOnPipe&) = delete;
  CursesOnPipe& operator=(const CursesOnPipe&) = delete;

  bool Ok() const { return screen_ != nullptr; }
  // Where the typed bytes are read.
  int InputFd() const { return fds_[0]; }
  void Type(const std::string& bytes) { (void)!write(fds_[1], bytes.data(), bytes.size()); }
  int OutputFd() const { return fileno(out_); }
  // Everything the terminal has received.
  std::string Output() {
    std::fflush(out_);
    std::string bytes(static_cast<std::size_t>(OutputBytes()), '\0');
    ssize_t got = pread(fileno(out_), bytes.data(), bytes.size(), 0);
    bytes.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    return bytes;
  }
  // Bytes the terminal has received so far.
  long OutputBytes() {
    std::fflush(out_);
    struct stat info {};
    fstat(fileno(out_), &info);
    return static_cast<long>(info.st_size);
  }

 private:
  int fds_[2] = {-1, -1};
  FILE* in_ = nullptr;
  FILE* out_ = nullptr;
  SCREEN* screen_ = nullptr;
};

}  // namespace quire::host::testing
