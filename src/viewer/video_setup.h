#pragma once
// The video mode and adapter class the reader works in, set at the start and
// again after a program run, and the screen given back at the end.
namespace quire {
struct Reader;
}

namespace quire::viewer {

void SetupVideo(Reader& r);
void ClassifyAdapter(Reader& r);
void ShutDown(Reader& r);

}  // namespace quire::viewer
