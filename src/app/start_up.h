#pragma once
// The reader's one life: start-up, the key loop, shutdown.
namespace quire {
struct Reader;
}

namespace quire::app {

void RunReader(Reader& r);
void StartUp(Reader& r);

}  // namespace quire::app
