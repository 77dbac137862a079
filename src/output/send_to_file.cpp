#include "output/send_to_file.h"

#include <algorithm>
#include <string>

#include "base/program_end.h"
#include "core/reader.h"
#include "output/output_range.h"
#include "pc/runtime_files.h"
#include "screen/keyboard.h"
#include "screen/regions.h"
#include "screen/video.h"
#include "viewer/colour_schemes.h"
#include "viewer/page_rendering.h"
#include "viewer/prompt_line.h"
#include "viewer/status_line.h"
#include "viewer/volumes.h"

namespace quire::output {

namespace {

using OpenMode = pc::Machine::OpenMode;

// Colour and style runs become "<" and ">", a form feed a blank.
uint8_t Translate(uint8_t c) {
  switch (c) {
    case 3:
    case 6:
    case 16:
      return '<';
    case 4:
    case 5:
    case 17:
      return '>';
    case 12:
      return ' ';
    default:
      return c;
  }
}

// The append/overwrite question about an existing file: 'A', 'O' or Esc.
uint8_t AskAppendOrOverwrite(Reader& r) {
  const uint8_t row = r.core.screenRows;
  screen::ShowCursor(r);
  screen::PlaceCursor(r, 1, row);
  viewer::DrawStatusLine(r);
  r.m().Con().SetAttr(r.colours.promptAttr);
  String255 question(" File already exists, <A>ppend or <O>verwrite ? (or Esc) ");
  question.Append(r.output.appendDefault);
  question.Append(' ');
  viewer::WriteHere(r, question);
  screen::PlaceCursor(r, static_cast<uint8_t>(screen::CursorColumn(r) - 2), row);
  uint8_t k = ReadOfferedKey(r, "AO\r\x1b");
  screen::HideCursor(r);
  viewer::UseTextColour(r);
  viewer::DrawStatusLine(r);
  if (k == kEnter) return r.output.appendDefault;
  if (k != kEsc) r.output.appendDefault = k;
  return k;
}

// Ends the command after a failed write; the file keeps what reached it.
void WriteFailed(Reader& r, pc::OutputFile& file) {
  viewer::PressAnyKey(r, String255("File write error"));
  pc::CloseFile(r.m(), file);
  r.m().TakeIOResult();
  viewer::DrawStatusLine(r);
}

bool LeftOut(const Reader& r, const String255& line) {
  return !r.pub.kind.isRunLine && line.size() >= 3 && line[0] == '-' && line[1] == 'C' &&
         line[2] == '-';
}

// Writes one line with its margin and line end; IOError tells whether any of it failed.
void WriteLine(Reader& r, pc::OutputFile& file, const String255& decoded) {
  String255 line;
  line.Append(r.core.marginText);
  line.Append(decoded);
  const uint8_t pageBreak = r.record().PageBreakChar();
  r.output.ioError = false;
  for (std::size_t i = 0; i < line.size() && !r.output.ioError; ++i) {
    uint8_t c = Translate(line[i]);
    if (c != pageBreak) pc::WriteByte(r.m(), file, c);
    CheckIO(r);
  }
  bool failed = r.output.ioError;
  pc::WriteLineEnd(r.m(), file);
  CheckIO(r);
  r.output.ioError = r.output.ioError || failed;
}

bool EscWaiting(Reader& r) {
  if (!r.m().Con().KeyPressed()) return false;
  uint8_t k = screen::ReadKeyCode(r);
  return !r.keys.extendedKey && k == kEsc;
}

enum class Outcome { Written, Failed, Cancelled };

// The two opening line ends and the lines of the range, polling for Esc after each line.
Outcome WriteRange(Reader& r, pc::OutputFile& file) {
  OutputState& o = r.output;
  for (int i = 0; i < 2; ++i) {
    pc::WriteLineEnd(r.m(), file);
    CheckIO(r);
    if (o.ioError) return Outcome::Failed;
  }
  Outcome outcome = Outcome::Written;
  ForEachOutputLine(r, [&](uint16_t l) {
    String255 decoded;
    publication::DecodeLine(r.pub, l, decoded, true);
    if (LeftOut(r, decoded)) return true;
    WriteLine(r, file, decoded);
    if (EscWaiting(r))
      outcome = Outcome::Cancelled;
    else if (o.ioError)
      outcome = Outcome::Failed;
    return outcome == Outcome::Written;
  });
  return outcome;
}

// A file this command created or cut goes; an appended one keeps its earlier
// contents and the whole lines added before the stop.
void CloseAndDropIfNew(Reader& r, pc::OutputFile& file, const std::string& name, OpenMode mode) {
  pc::CloseFile(r.m(), file);
  if (mode != OpenMode::Append) pc::EraseFile(r.m(), name);
  r.m().TakeIOResult();
}

}  // namespace

void CheckIO(Reader& r) {
  r.output.ioError = r.m().TakeIOResult() != 0;
}

void SendToFile(Reader& r) {
  OutputState& o = r.output;
  // Output reaches the whole book: one being bound is bound to its end first.
  if (!viewer::CompleteBook(r)) return;
  AskOutputRange(r);
  if (r.core.lastPromptKey == kEsc) return;

  String255 answer;
  viewer::PromptLine(r, answer, String255("Filename to send to: "), String255(o.fileName.view()));
  if (r.core.lastPromptKey == kEsc) {
    viewer::DrawStatusLine(r);
    return;
  }
  o.fileName = String80(answer.view().substr(0, String80::capacity()));
  // An empty name names no file: nothing is written, as when the prompt is cancelled.
  if (o.fileName.empty()) {
    viewer::DrawStatusLine(r);
    return;
  }
  const std::string name(o.fileName.view());

  pc::TestOpenForReading(r.m(), name);
  CheckIO(r);
  const bool exists = !o.ioError;
  uint8_t choice = 'O';
  if (exists) {
    choice = AskAppendOrOverwrite(r);
    if (choice == kEsc) return;
  }
  // A file taken to be new is created only if it really is new, so that a
  // file the existence test could not read is never cut to length 0 unasked.
  const OpenMode mode = choice == 'A' ? OpenMode::Append
                        : exists      ? OpenMode::Overwrite
                                      : OpenMode::CreateNew;
  pc::OutputFile file;
  pc::OpenForWriting(r.m(), file, name, mode, r.m().Opts().exportForm);
  CheckIO(r);
  if (o.ioError) {
    String255 message("Cannot create ");
    message.Append(o.fileName);
    viewer::PressAnyKey(r, message);
    viewer::DrawStatusLine(r);
    return;
  }

  String255 notice(" . . . sending text to ");
  notice.Append(screen::UpperCase(String255(o.fileName.view())));
  notice.Append(' ');
  notice.Resize(std::min<std::size_t>(notice.size(), 80));
  screen::WriteAt(r, 1, r.core.screenRows, r.colours.promptAttr, notice);

  Outcome outcome = Outcome::Written;
  try {
    outcome = WriteRange(r, file);
  } catch (const ProgramEnd&) {
    // Ctrl-Break or a signal while writing ends the program: as after Esc, no
    // half file this command created or cut is left behind.
    CloseAndDropIfNew(r, file, name, mode);
    throw;
  }
  if (outcome == Outcome::Failed) return WriteFailed(r, file);
  if (outcome == Outcome::Cancelled) {
    CloseAndDropIfNew(r, file, name, mode);
    viewer::DrawStatusLine(r);
    viewer::DrawPage(r);
    return;
  }
  pc::CloseFile(r.m(), file);
  CheckIO(r);
  publication::ClearLineKind(r.pub);
  // The last buffered bytes reach the disk only at closing: a failure there
  // leaves the file short and must not pass for success.
  if (o.ioError) viewer::PressAnyKey(r, String255("File write error"));
  viewer::DrawStatusLine(r);
}

}  // namespace quire::output
