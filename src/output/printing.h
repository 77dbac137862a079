#pragma once
// Key "P": a range of the publication printed on the printer of the first
// parallel port, in the Hewlett Packard or the Epson command set.
#include <cstdint>

#include "base/fixed_string.h"

namespace quire {
struct Reader;
}

namespace quire::output {

void PrintText(Reader& r);
bool PrinterReady(Reader& r);
void SetPrinterCodes(Reader& r);
// Asks `prompt` with "Y" or "N" as the default on the bottom row.
void AskYesNo(Reader& r, const String255& prompt, bool& answer);
void ShowPrintingBanner(Reader& r);
void SendPrinterCode(Reader& r, const FixedString<7>& s);
void PrintPageHeader(Reader& r);
void PrintChar(Reader& r, uint8_t c, uint16_t lineNo);

// The page length as typed: leading blanks, an optional sign and decimal
// digits; false for anything else, trailing blanks included.
bool ParsePageLength(const String255& text, int16_t& value);

}  // namespace quire::output
