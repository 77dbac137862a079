// The host machine: the emulated PC made of a real terminal.
#include "host/host_machine.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/program_end.h"
#include "host/child_process.h"
#include "host/cp437.h"
#include "host/dos_files.h"
#include "host/file_names.h"
#include "host/host_services.h"
#include "host/key_decoder.h"
#include "host/reader_data.h"
#include "host/state_files.h"
#include "host/video_choice.h"

extern char** environ;

namespace quire::host {

namespace {

// Ctrl-Z as a PC keystroke: in raw mode the terminal hands it over as a key.
constexpr uint16_t kCtrlZ = pc::Keystroke(0x2C, 0x1A);

}  // namespace

HostMachine::HostMachine(Terminal& terminal, const pc::VideoConfig& video, Alignment alignment,
                         ColoursSetting colours)
    : pc::Machine(video),
      terminal_(terminal),
      adapter_(video.adapter),
      renderer_(ChooseColourModel(terminal.Colours(), Video().Config().colourDisplay, colours),
                terminal.Charset(), alignment),
      printer_(ParsePrinterSetting(std::getenv("QUIRE_PRINTER"))),
      swapDirectory_(SwapDirectory()) {
  Ems().Configure(EmsPages(std::getenv("QUIRE_EMS_PAGES")).value_or(kDefaultEmsPages));
  renderer_.SetTerminalSize(terminal.Rows(), terminal.Columns());
  keys_.Unread(terminal.TakeEarlyInput());
}

HostMachine::~HostMachine() {
  DropFileReplacements();
  if (terminal_.IsOpen()) renderer_.Release();
}

uint64_t HostMachine::Milliseconds() {
  auto elapsed = std::chrono::steady_clock::now() - start_;
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

std::optional<std::string> HostMachine::GetEnv(const std::string& name) const {
  return LookUpEnvironment(name, environ);
}

std::optional<std::string> HostMachine::FindFileAlong(const std::string& name,
                                                      const std::string& directories) const {
  return SearchDirectories(name, directories, WorkingDirectory());
}

std::optional<std::string> HostMachine::FittingName(const std::string& path, std::size_t room) {
  return fittingNames_.For(path, room, WorkingDirectory());
}

// Typed names (send to file's) name host files as the user meant them.
uint16_t HostMachine::DosOpen(const std::string& name, OpenMode mode, int16_t& handle) {
  return HostDosOpen(HostFileName(name, HomeDirectory()), mode, handle);
}
uint16_t HostMachine::DosWrite(int16_t handle, const uint8_t* data, uint16_t count) {
  return HostDosWrite(handle, data, count);
}
uint16_t HostMachine::DosClose(int16_t handle) {
  return HostDosClose(handle);
}
uint16_t HostMachine::DosDelete(const std::string& name) {
  return HostDosDelete(HostFileName(name, HomeDirectory()));
}

namespace {

// A text of the reader's own, read from memory.
class TextInside : public pc::InputFile {
 public:
  explicit TextInside(std::string_view text) : text_(text) {}
  long Read(uint8_t* buffer, std::size_t size) override {
    std::size_t n = std::min(size, text_.size());
    std::copy_n(text_.data(), n, buffer);
    text_.remove_prefix(n);
    return static_cast<long>(n);
  }

 private:
  std::string_view text_;
};

}  // namespace

std::optional<std::string> HostMachine::FindOwnFile(const std::string& name) const {
  std::string directories;
  for (const std::string& d : DataDirectories(OwnExecutable(), std::getenv("XDG_DATA_DIRS")))
    directories += d + ":";
  if (auto found = SearchDirectories(name, directories, WorkingDirectory())) return found;
  if (strcasecmp(name.c_str(), "HELP.DOC") == 0) return std::string(kBuiltInHelpName);
  return std::nullopt;
}

std::unique_ptr<pc::InputFile> HostMachine::OpenForReading(const std::string& path) {
  if (path == kBuiltInHelpName) return std::make_unique<TextInside>(BuiltInHelpText());
  return host::OpenForReading(path);
}

namespace {
std::string OwnStateDirectory() {
  return StateDirectory(std::getenv("XDG_STATE_HOME"), std::getenv("HOME"));
}
}  // namespace

std::optional<std::string> HostMachine::ReadStateFile(const std::string& name) {
  return host::ReadStateFile(OwnStateDirectory(), name);
}

bool HostMachine::WriteStateFile(const std::string& name, const std::string& contents) {
  return host::WriteStateFile(OwnStateDirectory(), name, contents);
}

std::string HostMachine::PrinterFault() {
  const std::string& fault = printer_.Fault();
  if (fault.empty()) return {};
  if (std::find(printerNotes_.begin(), printerNotes_.end(), fault) == printerNotes_.end())
    printerNotes_.push_back(fault);
  std::string text;
  const auto* bytes = reinterpret_cast<const uint8_t*>(fault.data());
  for (std::size_t at = 0; at < fault.size();) {
    char32_t c = 0;
    int length = DecodeUtf8(bytes + at, fault.size() - at, c);
    at += length > 0 ? static_cast<std::size_t>(length) : 1;
    text += static_cast<char>(length > 0 ? Cp437FromUnicode(c).value_or('?') : '?');
  }
  return text;
}

std::string HostMachine::PrinterNotes() const {
  std::string notes;
  for (const std::string& fault : printerNotes_)
    notes += "quire: printer not ready: " + fault + "\n";
  return notes;
}

void HostMachine::ConsoleText(const uint8_t* text, std::size_t length) {
  endText_.append(reinterpret_cast<const char*>(text), length);
}

std::string HostMachine::EndText() const {
  return Cp437TextToUtf8(endText_);
}

void HostMachine::Present() {
  const pc::VideoState& state = Video().State();
  DisplayState display;
  display.rows = state.rows;
  display.blink = state.blink;
  display.cursorHidden = Video().CursorHidden() || (state.cursorStart == 0 && state.cursorEnd == 0);
  // A cursor from the top half of the cell down is a block, else an underline; the line
  // editor's cursor is a block while it overwrites, as a terminal's editors show it.
  display.cursorBlock = state.cursorStart * 2 <= state.cursorEnd || EditorOverwrites();
  display.cursorColumn = state.cursorColumn;
  display.cursorRow = state.cursorRow;
  renderer_.Render(DisplayedPage(), DirtyRows(), display);
  ClearDirtyRows();
  // Text written before the reader waited again was seen on the screen; it is not parting text.
  endText_.clear();
}

void HostMachine::TakeUpResize() {
  terminal_.ApplyResize();
  renderer_.SetTerminalSize(terminal_.Rows(), terminal_.Columns());
  // Too small a terminal shows the notice and leaves the reader's rows as they are.
  if (terminal_.Rows() >= kMinimumRows && terminal_.Columns() >= kMinimumColumns)
    Video().SetRows(RowsForHeight(adapter_, terminal_.Rows()));
  renderer_.Invalidate();
  MarkAllDirty();
  Present();
}

bool HostMachine::ActOnSignal() {
  // SIGINT, SIGTERM and SIGHUP end the program as Ctrl-Break does, through the exit procedures.
  if (terminal_.TakeFatalSignal() != 0) throw ProgramEnd{kBreakExitCode};
  if (terminal_.TakeSuspend() && Terminal::SuspendAllowed()) {
    SuspendAndResume();
    return true;
  }
  if (!terminal_.TakeResize()) return false;
  TakeUpResize();
  return true;
}

void HostMachine::PumpKeys(bool block) {
  // A command that wrote a file through a link has ended: the file takes its place.
  SettleFileReplacements();
  // A wait needs no look for keys before it: every read takes all that has
  // arrived, so whatever arrives since ends the wait at once.
  bool ready = false;
  // A book being bound waits for its input too: what comes ends the wait,
  // so that the idle point binds it.
  bool bindingInput = false;
  if (block) {
    if (ActOnSignal()) return;
    // Bytes held for the rest of a key, or typed before the start, need no wait.
    if (!keys_.Holding()) ready = terminal_.Wait(-1, true, BindingWaitHandle(), &bindingInput);
  }
  for (;;) {
    // A resize ends a wait too, so that the key loop can take up the new rows at once.
    bool resized = ActOnSignal();
    // While the reader was stopped, others may have read what had arrived.
    if (resized) ready = false;
    std::vector<PcKey> keys;
    keys_.ReadAvailable(keys, ready);
    // Keys that came before the end are taken; the end itself then ends the reader.
    if (keys_.Ended()) TerminalHungUp();
    bool taken = false;
    for (const PcKey& key : keys) {
      // Ctrl-C comes as a key in raw mode: it is the PC's Ctrl-Break.
      if (key.ctrlBreak) {
        PushBreak();
        taken = true;
      } else if (key.keystroke == kCtrlZ && Terminal::SuspendAllowed()) {
        SuspendAndResume();
        resized = true;
      } else if (PictureHidden()) {
        // Behind the notice the reader's state does not change: keys are dropped.
      } else if (key.bell) {
        Bell();
      } else {
        PushKeystroke(key.keystroke);
        taken = true;
      }
    }
    if (taken || !block || resized || bindingInput) return;
    ready = terminal_.Wait(-1, true, BindingWaitHandle(), &bindingInput);
  }
}

void HostMachine::SuspendAndResume() {
  renderer_.Release();
  terminal_.Suspend();
  // The window may have changed while the reader was stopped.
  TakeUpResize();
}

void HostMachine::Sleep(uint32_t milliseconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    ActOnSignal();
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    terminal_.Wait(static_cast<int>(left.count()), false);
  }
}

}  // namespace quire::host

namespace quire::host {

namespace {

// A modification time in the DOS packed forms (local time).
void PackTime(std::time_t when, uint16_t& date, uint16_t& time) {
  std::tm local{};
  localtime_r(&when, &local);
  int year = local.tm_year + 1900 - 1980;
  if (year < 0) year = 0;
  date = static_cast<uint16_t>(year << 9 | (local.tm_mon + 1) << 5 | local.tm_mday);
  time = static_cast<uint16_t>(local.tm_hour << 11 | local.tm_min << 5 | local.tm_sec / 2);
}

// Arguments are the publication's code page 437 text; the program gets them as UTF-8.
std::string ArgumentText(const std::string& tail) {
  std::string text;
  for (char c : tail) {
    auto byte = static_cast<uint8_t>(c);
    if (byte < 0x80)
      text += c;
    else
      AppendUtf8(text, kCp437[byte]);
  }
  return text;
}

}  // namespace

std::optional<pc::Machine::DirEntry> HostMachine::FindFirst(const std::string& name) const {
  std::optional<std::string> path = ResolvePath(HostPath(name), WorkingDirectory());
  if (!path) return std::nullopt;
  // The entry itself: a link is reported as the link, never followed.
  struct stat info {};
  if (lstat(path->c_str(), &info) != 0) return std::nullopt;
  DirEntry entry;
  entry.name = path->substr(path->rfind('/') + 1);
  entry.directory = S_ISDIR(info.st_mode);
  PackTime(info.st_mtime, entry.date, entry.time);
  return entry;
}

std::string HostMachine::ExpandFileName(const std::string& name) const {
  return ExpandPath(name, WorkingDirectory());
}

bool HostMachine::HasProgramEntry(const std::string& name) const {
  return ResolvePath(name, WorkingDirectory(), Seek::Program).has_value();
}

std::optional<std::string> HostMachine::FindProgramAlong(const std::string& name,
                                                         const std::string& directories) const {
  return SearchDirectories(name, directories, WorkingDirectory(), Seek::Program);
}

uint16_t HostMachine::OpenProgram(const std::string& path, ChildProgram& child) {
  // A short name that the swap layer was given is started by the path it
  // stands for: a script's interpreter could not open it after the start.
  const std::string named = fittingNames_.PathOf(path);
  std::optional<std::string> real = ResolvePath(named, WorkingDirectory(), Seek::Program);
  if (!real) return ResolvePath(named, WorkingDirectory()) ? kDosAccessDenied : kDosFileNotFound;
  child.path = *real;
  child.memoryNeed = 0;
  return 0;
}

uint16_t HostMachine::RunChild(const ChildProgram& child, const std::string& tail) {
  ChildOutcome outcome = RunChildProcess(child.path, SplitCommandTail(ArgumentText(tail)));
  // A SIGTERM or SIGHUP passed on to the child ends the reader as soon as it
  // waits again, through the exit procedures, now that its image is back.
  if (outcome.signal != 0) std::raise(outcome.signal);
  return outcome.error;
}

void HostMachine::HandOver() {
  Present();
  // The child gets the terminal's own colours, not the ones the renderer left.
  renderer_.Release();
  terminal_.HandOverToChild();
}

void HostMachine::TakeBack() {
  terminal_.TakeBackFromChild();
  renderer_.TerminalOverwritten();
}

}  // namespace quire::host

namespace quire::host {

namespace {

constexpr const char* kAttributeName = "user.quire.dos-attributes";

}  // namespace

std::string HostMachine::HostPath(const std::string& path) const {
  if (path.size() < 2 || (path[0] != 'C' && path[0] != 'c') || path[1] != ':') return path;
  std::string rest = path.substr(2);
  for (char& c : rest)
    if (c == '\\') c = '/';
  while (!rest.empty() && rest.front() == '/') rest.erase(rest.begin());
  return rest.empty() ? swapDirectory_ : swapDirectory_ + "/" + rest;
}

std::string HostMachine::GetDir(uint8_t drive) const {
  return drive == 0 || drive == 3 ? "C:\\" : std::string(1, static_cast<char>('@' + drive)) + ":\\";
}

uint16_t HostMachine::ChDir(const std::string& path) {
  // Only the root of C: is a directory of the emulated drives.
  return path == "C:\\" || path == "C:" ? 0 : 3;
}

bool HostMachine::FreeSpace(uint8_t drive, DiskSpace& space) const {
  if (drive != 0 && drive != 3) return false;
  struct statvfs info {};
  if (statvfs(swapDirectory_.c_str(), &info) != 0) return false;
  // Clusters of 32 KB, as many as 16 bits count: up to about 2 GB, as DOS reports.
  uint64_t bytes = static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
  space.bytesPerSector = 512;
  space.sectorsPerCluster = 64;
  uint64_t clusters = bytes / 32768;
  space.freeClusters = static_cast<uint16_t>(clusters > 0xFFFF ? 0xFFFF : clusters);
  return true;
}

uint16_t HostMachine::DosCreateFile(const std::string& path, uint8_t attributes, int16_t& handle) {
  int fd = open(HostPath(path).c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                S_IRUSR | S_IWUSR);
  if (fd < 0) return DosErrorOf(errno);
  if (fd > INT16_MAX) {
    close(fd);
    unlink(HostPath(path).c_str());
    return kDosAccessDenied;
  }
  fchmod(fd, S_IRUSR | S_IWUSR);
  (void)fsetxattr(fd, kAttributeName, &attributes, 1, 0);
  handle = static_cast<int16_t>(fd);  // a DOS handle is the host's descriptor
  return 0;
}

uint16_t HostMachine::DosReadFile(int16_t handle, uint8_t* data, uint16_t count, uint16_t& done) {
  done = 0;
  while (done < count) {
    ssize_t n = read(handle, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return DosErrorOf(errno);
    if (n == 0) break;
    done = static_cast<uint16_t>(done + n);
  }
  return 0;
}

uint16_t HostMachine::DosWriteFile(int16_t handle, const uint8_t* data, uint16_t count,
                                   uint16_t& done) {
  done = 0;
  while (done < count) {
    ssize_t n = write(handle, data + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;  // a full disk: the write comes out short
    done = static_cast<uint16_t>(done + n);
  }
  return 0;
}

uint16_t HostMachine::DosSeekFile(int16_t handle, uint32_t position) {
  return lseek(handle, static_cast<off_t>(position), SEEK_SET) < 0 ? DosErrorOf(errno) : 0;
}

uint16_t HostMachine::DosDuplicateHandle(int16_t handle, int16_t& duplicate) {
  int fd = fcntl(handle, F_DUPFD_CLOEXEC, 0);
  if (fd < 0) return DosErrorOf(errno);
  duplicate = static_cast<int16_t>(fd);
  return 0;
}

uint16_t HostMachine::DosCloseFile(int16_t handle) {
  if (pc::Machine::DosCloseFile(handle) == 0) return 0;
  return handle < 0 || close(handle) != 0 ? kDosInvalidHandle : 0;
}

uint16_t HostMachine::DosSetAttributes(const std::string& path, uint8_t attributes) {
  std::string host = HostPath(path);
  struct stat info {};
  if (lstat(host.c_str(), &info) != 0) return DosErrorOf(errno);
  (void)lsetxattr(host.c_str(), kAttributeName, &attributes, 1, 0);
  return 0;
}

uint16_t HostMachine::DosDeleteFile(const std::string& path) {
  // unlink removes a link itself, never what it points to.
  return unlink(HostPath(path).c_str()) == 0 ? 0 : DosErrorOf(errno);
}

pc::Machine::Date HostMachine::Today() const {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  return {static_cast<uint16_t>(local.tm_year + 1900), static_cast<uint8_t>(local.tm_mon + 1),
          static_cast<uint8_t>(local.tm_mday)};
}

}  // namespace quire::host
