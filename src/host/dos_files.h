#pragma once
// The DOS file services made of host files: names as the user typed them,
// relative to the working directory, bytes written exactly as given. A handle
// is the host's file descriptor.
#include <signal.h>

#include <cstdint>
#include <string>

#include "pc/machine.h"

namespace quire::host {

uint16_t HostDosOpen(const std::string& name, pc::Machine::OpenMode mode, int16_t& handle);
uint16_t HostDosWrite(int16_t handle, const uint8_t* data, uint16_t count);
uint16_t HostDosClose(int16_t handle);
uint16_t HostDosDelete(const std::string& name);

// An existing file overwritten through a symbolic link is written beside the
// link's target and takes its place once closed whole: here, when the reader
// next waits for a key, unless the name was deleted first (see dos_files.cpp).
void SettleFileReplacements();
// At the end: what was closed whole takes its place, the rest is dropped.
void DropFileReplacements();

// A host errno as the nearest DOS error code.
uint16_t DosErrorOf(int error);

// Holds SIGPIPE back while it lives and takes a SIGPIPE raised meanwhile, so
// that a pipe or socket whose reader went away is a failed write and not the
// end of the program.
class SigPipeHeld {
 public:
  SigPipeHeld();
  ~SigPipeHeld();
  SigPipeHeld(const SigPipeHeld&) = delete;
  SigPipeHeld& operator=(const SigPipeHeld&) = delete;

 private:
  sigset_t previous_{};  // the caller's signal mask
  bool alreadyPending_ = false;
};

// Writes all of `data` to `fd`, across short writes and interruptions, without
// letting a vanished reader of a pipe end the program; the errno, 0 when all went.
int WriteAll(int fd, const uint8_t* data, std::size_t count);

}  // namespace quire::host
