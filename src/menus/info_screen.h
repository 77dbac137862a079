#pragma once
// The publication's info text in a framed pop-up over the page.
namespace quire {
struct Reader;
}

namespace quire::menus {

void InfoScreen(Reader& r);

}  // namespace quire::menus
