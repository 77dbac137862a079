#pragma once
// The reader's one life: start-up, the key loop, shutdown.
namespace quire {
struct Reader;
}

namespace quire::viewer {

void RunReader(Reader& r);
void StartUp(Reader& r);
void ShutDown(Reader& r);
void SetupVideo(Reader& r);
void ClassifyAdapter(Reader& r);

}  // namespace quire::viewer
