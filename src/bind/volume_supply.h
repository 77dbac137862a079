#pragma once
// A book binding as the reader's supply of volumes (pc::VolumeSupply): the
// reader shows the first volume while the rest is bound at its idle points.
// And a text read from a file descriptor (standard input) as it comes.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bind/book_binding.h"
#include "bind/source.h"
#include "pc/machine.h"

namespace quire::bind {

// What a file descriptor has, read without waiting longer than asked. The
// descriptor is closed when nothing more is to be read (Close), so that a
// writer at the other end of a pipe that is cut short is not kept waiting.
class DescriptorInput : public TextInput {
 public:
  explicit DescriptorInput(int fd) : fd_(fd) {}
  ~DescriptorInput() override { Close(); }
  DescriptorInput(const DescriptorInput&) = delete;
  DescriptorInput& operator=(const DescriptorInput&) = delete;
  Got Read(std::vector<uint8_t>& into, std::size_t room, int waitMs) override;
  int WaitHandle() const override { return fd_; }
  void Close() override;

 private:
  int fd_;
};

// Reads `input` to its end, at most `limit` bytes of it: true when it went on past them.
bool ReadAll(TextInput& input, std::size_t limit, std::vector<uint8_t>& bytes);

// A binding with what it reads and reports into, kept together for the
// machine. Each volume is handed over once, and again when it has grown.
class BindingSupply : public pc::VolumeSupply {
 public:
  BindingSupply(std::unique_ptr<Diagnostics> diagnostics, std::unique_ptr<TextInput> input,
                std::unique_ptr<BookBinding> binding)
      : diagnostics_(std::move(diagnostics)),
        input_(std::move(input)),
        binding_(std::move(binding)) {}

  // Binds until there is a volume to show or the book is done, waiting for
  // the input as long as it takes.
  void BindFirst();
  // The volumes that are new or longer since the last delivery, into `volumes`.
  void Deliver(std::vector<std::vector<uint8_t>>& volumes);

  bool BindStep(std::vector<std::vector<uint8_t>>& volumes, int waitMs) override;
  bool Done() const override { return binding_->Done(); }
  int WaitHandle() const override { return binding_->WaitHandle(); }
  std::size_t MenuEntries() const override { return binding_->MenuEntries(); }
  std::string CutNote() const override { return binding_->CutNote(); }

  BookBinding& Binding() { return *binding_; }
  Diagnostics& Messages() { return *diagnostics_; }
  // The input had nothing at all (an empty pipe).
  bool Empty() const { return empty_; }
  void SetEmpty(bool empty) { empty_ = empty; }

 private:
  std::unique_ptr<Diagnostics> diagnostics_;
  std::unique_ptr<TextInput> input_;
  std::unique_ptr<BookBinding> binding_;
  bool empty_ = false;
};

}  // namespace quire::bind
