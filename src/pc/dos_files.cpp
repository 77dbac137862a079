/*
 * Maps small integer handles to open files, whether on the disk or on one of two devices, so that
 * callers read, write, seek and close them all alike. Open tries the device names first and the
 * disk second, then stores the result in open_ under a free handle. Later calls look the handle up
 * there and pass the work to its DiskFile, or return the invalid handle error. Duplicates are
 * separate entries that hold the same DiskFile.
 */
#include "pc/dos_files.h"

#include <string_view>

#include "pc/ems.h"

namespace quire::pc {

namespace {

// The first handle a program's own files get: 0 to 4 are DOS's standard ones.
constexpr int16_t kFirstHandle = 5;

// The EMS driver's device: opening it is how a program asks whether the driver is there.
class EmsDevice : public DiskFile {
 public:
  // Success with no bytes, which a reader takes as the end of the file.
  uint16_t Read(uint8_t*, uint16_t, uint16_t& done) override {
    done = 0;
    return 0;
  }
  uint16_t Write(const uint8_t*, uint16_t, uint16_t& done) override {
    done = 0;
    return kDosAccessDenied;
  }
  bool IsDevice() const override { return true; }
};

// The printer device: every byte goes to the printer at once.
class PrinterDevice : public DiskFile {
 public:
  explicit PrinterDevice(Printer& printer) : printer_(printer) {}
  uint16_t Read(uint8_t*, uint16_t, uint16_t& done) override {
    done = 0;
    return 0;
  }
  uint16_t Write(const uint8_t* data, uint16_t count, uint16_t& done) override {
    uint16_t error = printer_.Write(data, count);
    // The printer reports no partial count, so a write counts as all or nothing.
    done = error == 0 ? count : 0;
    return error;
  }
  bool IsDevice() const override { return true; }

 private:
  Printer& printer_;
};

// DOS takes a device's name in any case.
bool Names(const std::string& name, std::string_view device) {
  // The whole name must match, so "lpt1" is the printer but "LPT1:" is not. Only `name` is
  // converted to capitals; `device` must already be in them.
  if (name.size() != device.size()) return false;
  for (std::size_t i = 0; i < name.size(); ++i) {
    char c = name[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != device[i]) return false;
  }
  return true;
}

}  // namespace

std::unique_ptr<DiskFile> DosFiles::OpenDevice(const std::string& name, std::string& device,
                                               uint16_t& error) {
  // A null result has two meanings that only `error` separates: 0 says the name is no device,
  // anything else says the printer failed to open.
  error = 0;
  if (Names(name, "EMMXXXX0") && ems_.Present()) {
    device = "EMMXXXX0";
    return std::make_unique<EmsDevice>();
  }
  if (Names(name, "LPT1")) {
    device = "LPT1";
    error = printer_.Open();
    return error == 0 ? std::make_unique<PrinterDevice>(printer_) : nullptr;
  }
  return nullptr;
}

int16_t DosFiles::Take(Open_ entry) {
  // The lowest free number is reused, as in DOS: with 5, 6 and 7 open, closing 6 makes 6 the next
  // handle given.
  int16_t handle = kFirstHandle;
  while (open_.count(handle) != 0) ++handle;
  open_.emplace(handle, std::move(entry));
  return handle;
}

DosFiles::Open_* DosFiles::Find(int16_t handle) {
  auto it = open_.find(handle);
  return it == open_.end() ? nullptr : &it->second;
}

uint16_t DosFiles::Open(const std::string& name, OpenMode mode, int16_t& handle,
                        uint8_t attributes) {
  Open_ entry;
  uint16_t error = 0;
  std::unique_ptr<DiskFile> file = OpenDevice(name, entry.device, error);
  // Must precede the null test, or a printer that failed to open would be looked up as a disk file
  // called LPT1.
  if (error != 0) return error;
  if (!file) error = disk_.Open(name, mode, attributes, file);
  if (error != 0) return error;
  entry.file = std::move(file);
  // Reached only on success, so a failed open leaves the caller's `handle` as it was and uses up
  // no number.
  handle = Take(std::move(entry));
  return 0;
}

uint16_t DosFiles::Read(int16_t handle, uint8_t* data, uint16_t count, uint16_t& done) {
  done = 0;
  Open_* open = Find(handle);
  return open == nullptr ? kDosInvalidHandle : open->file->Read(data, count, done);
}

uint16_t DosFiles::Write(int16_t handle, const uint8_t* data, uint16_t count, uint16_t& done) {
  done = 0;
  Open_* open = Find(handle);
  return open == nullptr ? kDosInvalidHandle : open->file->Write(data, count, done);
}

uint16_t DosFiles::Seek(int16_t handle, uint32_t position) {
  Open_* open = Find(handle);
  return open == nullptr ? kDosInvalidHandle : open->file->Seek(position);
}

uint16_t DosFiles::Duplicate(int16_t handle, int16_t& duplicate) {
  Open_* open = Find(handle);
  if (open == nullptr) return kDosInvalidHandle;
  // Copies the entry, device name included; both handles then act on one DiskFile, so a seek
  // through either reaches the same object.
  duplicate = Take(*open);
  return 0;
}

uint16_t DosFiles::Close(int16_t handle) {
  auto it = open_.find(handle);
  if (it == open_.end()) return kDosInvalidHandle;
  // Moving the pointer out before the erase leaves this local as the closing handle's only share,
  // so a count of 1 means no duplicate remains. The handle is free again even if Close then
  // returns an error.
  std::shared_ptr<DiskFile> file = std::move(it->second.file);
  open_.erase(it);
  // The file closes with its last handle.
  return file.use_count() == 1 ? file->Close() : 0;
}

bool DosFiles::IsDevice(int16_t handle) const {
  auto it = open_.find(handle);
  return it != open_.end() && it->second.file->IsDevice();
}

bool DosFiles::NamesADevice(const std::string& name) const {
  // Without the EMS driver EMMXXXX0 is an ordinary disk name here, just as in OpenDevice; the two
  // tests have to agree.
  return Names(name, "LPT1") || (Names(name, "EMMXXXX0") && ems_.Present());
}

uint16_t DosFiles::Delete(const std::string& name) {
  return NamesADevice(name) ? kDosAccessDenied : disk_.Delete(name);
}

uint16_t DosFiles::SetAttributes(const std::string& name, uint8_t attributes) {
  return NamesADevice(name) ? kDosAccessDenied : disk_.SetAttributes(name, attributes);
}

int DosFiles::OpenDiskFiles() const {
  int count = 0;
  // Counts handles rather than files, so a duplicated disk file adds one for each of its handles.
  for (const auto& [handle, open] : open_) count += open.device.empty() ? 1 : 0;
  return count;
}

bool DosFiles::DeviceOpen(const std::string& device) const {
  // Compares with the capitals OpenDevice stored, so here the case of `device` matters.
  for (const auto& [handle, open] : open_)
    if (open.device == device) return true;
  return false;
}

}  // namespace quire::pc
