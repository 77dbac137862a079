#pragma once
// Moving through the publication: lines, pages, columns, sections, bookmark.
namespace quire {
struct Reader;
}

namespace quire::viewer {

void LineUp(Reader& r);
void LineDown(Reader& r);
void PageUp(Reader& r);
void PageDown(Reader& r);
void GoToTop(Reader& r);
void GoToEnd(Reader& r);
void ColumnLeft(Reader& r);
void ColumnRight(Reader& r);
void ShiftLeft(Reader& r);
void ShiftRight(Reader& r);
void NextSection(Reader& r);
void PreviousSection(Reader& r);
void SetBookmark(Reader& r);
void GoToBookmark(Reader& r);

}  // namespace quire::viewer
