#pragma once
// Video memory on the terminal, written on its terminfo description: only the
// cells that changed since the last render are sent, in one write per frame,
// so an unchanged screen costs next to nothing at the many idle points. The picture sits centred in
// a larger terminal (or in its top left corner), loses its title row in a terminal one row short,
// and gives way to a one-line notice in a terminal too small for it.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/cell_style.h"
#include "host/glyph_encoding.h"
#include "host/terminal_description.h"

namespace quire::host {

// What the BIOS says about the picture besides the cells.
struct DisplayState {
  uint8_t rows = 25;
  bool blink = true;  // attribute bit 7 blinks, else bright background
  bool cursorHidden = true;
  uint8_t cursorColumn = 0, cursorRow = 0;  // 0-based
  bool cursorBlock = false;  // a block (the line editor's overwrite mode), else an underline
};

inline constexpr int kPictureColumns = 80;
// The smallest terminal the picture is shown in (a 25-row picture without its title row).
inline constexpr int kShownColumns = 80, kShownRows = 24;

enum class Alignment { Centre, TopLeft };

// Where the picture's rows appear on a terminal.
struct Placement {
  bool fits = true;       // false: the terminal shows the notice instead
  int top = 0, left = 0;  // the terminal cell of the first shown picture cell
  int firstRow = 0;       // picture rows above it are not shown
  bool operator==(const Placement&) const = default;
};

// A picture of `pictureRows` rows on a terminal of `rows` x `columns`: centred
// (or in the corner), its first row dropped where one row is missing.
Placement PlacePicture(int pictureRows, int rows, int columns, Alignment alignment);

// The line shown while the terminal is too small for the picture.
std::string TooSmallNotice(int rows, int columns);

class Renderer {
 public:
  // Draws on the terminal that `description` describes by writing to
  // `output`; the terminal's modes and keys are another's affair. Unless
  // `model` is Mono, colours are used. `charset`: the terminal's character
  // set (nl_langinfo's name), which the glyphs are sent in.
  explicit Renderer(const TerminalDescription& description, ColourModel model,
                    const std::string& charset = "UTF-8", Alignment alignment = Alignment::Centre,
                    int output = 1);
  Renderer(const Renderer&) = delete;  // it points into its own copies of the capabilities
  Renderer& operator=(const Renderer&) = delete;

  // The terminal's size (25 x 80 until said), before the first render and after every resize.
  void SetTerminalSize(int rows, int columns) {
    terminalRows_ = rows;
    terminalColumns_ = columns;
  }
  // `page`: 80 x 50 cells, character then attribute. `dirtyRows`: bit r set
  // for every row r written since the last render (no other row has changed).
  void Render(const uint8_t* page, uint64_t dirtyRows, const DisplayState& state);
  // The terminal lost what it showed (a resize, a suspension): everything is
  // drawn again, and the scrolling region is no longer known.
  void Invalidate();
  // Before the terminal is handed to anyone else (the end, a suspension, a
  // child program): its attributes and colours as the terminal's own, its
  // scrolling region the whole screen.
  void Release();
  // A child program wrote to the terminal: each row is written afresh, whole,
  // the next time it is drawn, and until then shows what the child left; once
  // every row of the picture is the reader's again, so is the rest of the terminal.
  void TerminalOverwritten();
  ColourModel Model() const { return model_; }
  // Where the last render put the picture.
  const Placement& Placed() const { return placement_; }

 private:
  static constexpr int kColumns = 80, kRows = 50;
  // How one attribute byte looks: the terminal's attributes and colours.
  struct Look {
    uint8_t flags = 0;
    bool blank = false;                        // the character is not shown
    int16_t foreground = -1, background = -1;  // colour values' indices into colours_, -1 default
    bool erasable = false;  // a blank cell of it is what clearing to the end of the line leaves
  };
  // A parameterised capability, for the cache of what it made.
  enum class Param : uint8_t { Cup = 1, Vpa, Hpa, Csr, Ich, Indn };
  void BuildLooks();
  void Put(const char* capability);
  void PutParam(Param which, int a, int b = 0);
  // `which` with its parameters as the terminal receives it, made once.
  std::string_view Parameterised(Param which, int a, int b);
  void MoveTo(int row, int column);
  void UseLook(const Look& look);
  void ResetLook();
  // The scrolling region from terminal row `top` to `bottom`, unless it is set already.
  void SetRegion(int top, int bottom);
  void Repaint();
  bool ScrollRows(const uint8_t* page, int rows);
  void ClearRows(const uint8_t* page, int rows, uint64_t dirtyRows);
  void DrawRow(const uint8_t* page, int row);
  void DrawLastCell(int row, const uint8_t* cells);
  // The glyph of `character`, in or out of the alternate character set as it needs.
  void PutGlyph(uint8_t character) {
    if (glyphs_.alternate[character] != alternateOn_) SwitchAlternate(!alternateOn_);
    out_ += glyphs_.text[character];
  }
  void SwitchAlternate(bool on);
  void ShowNotice();
  void ClearOutside();
  void Flush();

  ColourModel model_;
  Alignment alignment_;
  int output_;
  Placement placement_;
  bool blink_ = true;
  int rows_ = 0;
  bool valid_ = false;
  int cursorVisible_ = -1;
  // The cursor style we set (Ss): -1 the terminal's own, else as DisplayState::cursorBlock.
  int cursorStyle_ = -1;
  // The terminal's capabilities (null where it has none) and what it does at the right edge.
  // Copies, so that they outlive the terminal's description.
  struct Capabilities {
    std::array<std::string, 30> storage;
    const char *cup = nullptr, *sgr0 = nullptr, *sgr = nullptr, *bold = nullptr, *blink = nullptr,
               *reverse = nullptr, *underline = nullptr, *setaf = nullptr, *setab = nullptr,
               *op = nullptr, *el = nullptr, *clear = nullptr, *csr = nullptr, *ind = nullptr,
               *ri = nullptr, *il1 = nullptr, *dl1 = nullptr, *ich1 = nullptr, *ich = nullptr,
               *cr = nullptr, *cud1 = nullptr, *vpa = nullptr, *hpa = nullptr, *civis = nullptr,
               *cnorm = nullptr, *indn = nullptr, *ss = nullptr, *se = nullptr, *smacs = nullptr,
               *rmacs = nullptr;
    bool backColourErase = false, lastCellSafe = true;
    bool rgbColours = false;         // setaf and setab take 0xRRGGBB
    bool sgr0EndsAlternate = false;  // sgr0 holds rmacs: resetting leaves the alternate set
  } caps_;
  // The setaf and setab strings the looks refer to, each made when first sent.
  struct ColourSequence {
    bool background;
    int value;
    std::string text;  // empty until made
  };
  const std::string& ColourText(int16_t index);
  std::vector<ColourSequence> colourSequences_;
  bool looksBuilt_ = false;
  std::array<Look, 256> looks_{};
  // sgr for each combination of the four attributes, made when first sent.
  std::array<std::string, 16> attributeSequences_;
  uint16_t attributesMade_ = 0;          // bit f: attributeSequences_[f] is made
  uint16_t attributesEndAlternate_ = 0;  // bit f: attributeSequences_[f] holds rmacs
  // What tiparm made for recent parameters, so that a frame runs none for
  // the usual moves: direct-mapped by capability and parameters.
  struct MadeParam {
    uint32_t key = 0;  // 0: empty
    uint8_t length = 0;
    char text[27];
  };
  std::array<MadeParam, 256> made_{};
  GlyphEncoding glyphs_;
  bool alternateOn_ = false;  // the terminal draws in its alternate character set
  // What the terminal shows of the picture, row by row; a row not known is drawn whole.
  std::array<uint8_t, kColumns * kRows * 2> shown_{};
  std::array<bool, kRows> rowKnown_{};
  // The terminal's state as our output left it: -1 where not known;
  // kPastTheEdge: after the last column, on the same row.
  static constexpr int kPastTheEdge = -2;
  int row_ = -1, column_ = -1;
  // The scrolling region the terminal has, kept from frame to frame; -1: not
  // known (anyone else may have set one), so it is set before anything relies on it.
  int regionTop_ = -1, regionBottom_ = -1;
  int terminalRows_ = 25, terminalColumns_ = 80;  // until SetTerminalSize says otherwise
  int lines_ = 0;                                 // the terminal's rows at the last render
  std::string scratch_;                           // a parameterised string too long for the cache
  uint64_t overwritten_ = 0;                      // bit r: picture row r shows what a child left
  bool outsideOverwritten_ = false;
  int lookFlags_ = -1, lookForeground_ = -2, lookBackground_ = -2;
  std::string out_;
};

}  // namespace quire::host
