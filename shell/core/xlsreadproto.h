#pragma once
// What the legacy-workbook reader (the program quor-xlsread) writes to its
// standard output: records of a kind byte and little-endian fields.
//
//   'N' u32 sheets            the workbook's sheet count, first
//   'S' u32 index u32 n name  a sheet begins (name: n bytes of UTF-8)
//   'I' u32 row u16 col i64   an integer cell
//   'F' u32 row u16 col f64   a number cell
//   'T' u32 row u16 col u8 kind u32 n text
//                             a text cell (kind: xrText) or a date, date and
//                             time, or time cell as its text (xrDate...)
//   'E' u32 code u32 n text   the reading failed (code: xrOpenFailed...)
//   'Z'                       the end of a good read
//
// The reader runs in a process of its own, so a damaged file that upsets the
// parsing library ends that process only; the caller reads the records with
// its own limits.
#include <cstdint>

namespace XlsRead {

enum TTextKind : std::uint8_t { xrText = 0, xrDate = 1, xrDateTime = 2, xrTime = 3 };
enum TFailure : std::uint32_t {
    xrOpenFailed = 1,  // not a readable workbook (the text holds the library's code)
    xrNoSheetList = 2, // no sheet count
    xrNoSheet = 3,     // the sheet asked for is not there
    xrSheetFailed = 4, // a sheet cannot be read (the text holds its name)
    xrTooManyCells = 5,
    xrCellTooLong = 6,
    xrUsage = 7,
};

} // namespace XlsRead
