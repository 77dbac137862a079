#pragma once
// Key "T": a range of the publication written as plain text into a file.
namespace quire {
struct Reader;
}

namespace quire::output {

void SendToFile(Reader& r);
// IOError := whether the last file or printer operation failed; its outcome is cleared.
void CheckIO(Reader& r);

}  // namespace quire::output
