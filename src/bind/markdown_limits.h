#pragma once
// What the Markdown library is given. The cmark-gfm that Debian ships
// (0.29.0.gfm.6) takes time that grows with the square of the cells of a table
// row and with the square of the images opened in one paragraph, and it keeps
// some 250 bytes for every cell of a table, the empty cells it adds to short
// rows included. The source is capped before the library sees it, so that
// binding stays linear in time and memory; nothing that a publication could
// hold is changed.
#include <cstddef>
#include <string>
#include <string_view>

#include "bind/source.h"
#include "publication/layout.h"

namespace quire::bind {

// Every level of nesting indents by two columns or more: past 100 levels the
// indentation alone takes 200 of the 255 columns of a line. The library also
// looks up through every level each time it adds a block, so the markers of
// deeper levels are left out before it reads a line, and what still nests
// deeper (a line continued lazily) is laid out at that depth.
inline constexpr int kMaxNesting = 100;
// An indented line of code longer than this (four times the reader's 255
// characters) is no code a screen could show, and is read as text.
inline constexpr std::size_t kMaxCodeLineBytes = 1020;
// Past this many '|' a table row could not be shown: every column takes four
// of the 255 columns of a line, its frame included.
inline constexpr std::size_t kMaxTableRowBars = 64;
// Every cell of a table takes at least one byte of a text block (the bar
// after it): a source whose tables have more cells than the text blocks of
// all the volumes of a book cannot fit.
inline constexpr std::size_t kMaxTableCells = publication::kTextSize * publication::kMaxVolumes;
// A paragraph that opens more images than this is not a book's: the rest are
// read as a "!" before a link.
inline constexpr std::size_t kMaxImagesInParagraph = 256;
// The same for the marks of emphasis and the brackets of links: the library
// takes time that grows with the square of their number in one paragraph.
inline constexpr std::size_t kMaxMarksInParagraph = 1024;

// Every paragraph, list item, quote and heading takes a line at least:
// twice the lines of all the volumes of a book cannot fit, and the library
// keeps some hundreds of bytes for each.
inline constexpr std::size_t kMaxBlocks = 2 * publication::kMaxLines * publication::kMaxVolumes;

// `body` with the quote and list markers past kMaxNesting on a line left
// out, over-long table rows cut after their last bar that fits, and the
// images and marks past the limits of a paragraph taken as plain characters
// (code is left as it is), each with one
// warning; a located fault and false when the tables hold more cells, or
// the source more blocks, than a publication can. Lines keep their numbers.
bool CapForLibrary(std::string_view body, std::string& capped, Diagnostics& diagnostics);

}  // namespace quire::bind
