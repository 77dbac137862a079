#pragma once
// The DOS handle layer: every file the reader opens gets a handle here, its
// text to read, the file it sends text to, the swap file and the printer.
// A name is first looked up among the devices (EMMXXXX0 while the EMS
// driver is there, LPT1 the printer); any other name is a file of the disk.
// Duplicated handles share their file, which closes with the last of them.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "pc/ports.h"

namespace quire::pc {

class EmsDriver;

class DosFiles {
 public:
  DosFiles(Disk& disk, Printer& printer, const EmsDriver& ems)
      : disk_(disk), printer_(printer), ems_(ems) {}

  // 3Dh, 3Ch and the runtime's Reset, Rewrite and Append: 0 and the handle,
  // or the DOS error.
  uint16_t Open(const std::string& name, OpenMode mode, int16_t& handle, uint8_t attributes = 0);
  // 3Fh and 40h: `done` bytes of `count` (a full disk writes fewer).
  uint16_t Read(int16_t handle, uint8_t* data, uint16_t count, uint16_t& done);
  uint16_t Write(int16_t handle, const uint8_t* data, uint16_t count, uint16_t& done);
  // 42h from the start of the file (AL = 0), which is all the reader needs.
  uint16_t Seek(int16_t handle, uint32_t position);
  // 45h: a second handle on the same file.
  uint16_t Duplicate(int16_t handle, int16_t& duplicate);
  // 3Eh.
  uint16_t Close(int16_t handle);
  // 4400h, bit 7: the handle is on a device.
  bool IsDevice(int16_t handle) const;
  // 41h and 43h: a device is no file to delete or change.
  uint16_t Delete(const std::string& name);
  uint16_t SetAttributes(const std::string& name, uint8_t attributes);

  // Handles open on files of the disk, and whether one is open on a device.
  int OpenDiskFiles() const;
  bool DeviceOpen(const std::string& device) const;

 private:
  struct Open_ {
    std::shared_ptr<DiskFile> file;
    std::string device;  // the device's name, empty for a file of the disk
  };
  // The device `name` names, or null.
  std::unique_ptr<DiskFile> OpenDevice(const std::string& name, std::string& device,
                                       uint16_t& error);
  bool NamesADevice(const std::string& name) const;
  Open_* Find(int16_t handle);
  int16_t Take(Open_ entry);

  Disk& disk_;
  Printer& printer_;
  const EmsDriver& ems_;
  std::map<int16_t, Open_> open_;
};

}  // namespace quire::pc
