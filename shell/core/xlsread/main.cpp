// quor-xlsread: reads the legacy .xls workbook on its standard input with
// libfreexl and writes its cells to standard output (see xlsreadproto.h).
// Started by ReadXlsWorkbook for each workbook; not meant to be run by hand.
//
//   quor-xlsread MAX_CELLS MAX_CELL_BYTES SHEET < FILE     (SHEET -1: all)
#include "xlsreadproto.h"

#include <freexl.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

// libfreexl itself leaks a few buffers on some damaged files; a leak report would fail the read.
extern "C" const char *__lsan_default_suppressions()
{
    // LeakSanitizer calls this hook by its fixed name and skips leaks whose stack matches the
    // pattern; without the sanitizer nothing calls it.
    return "leak:libfreexl.so\n";
}

namespace {

// Records gather here and reach stdout only through Flush, so each way out of main has to end in
// one.
std::string GOut;

void Flush()
{
    if (!GOut.empty()) {
        std::fwrite(GOut.data(), 1, GOut.size(), stdout);
        GOut.clear();
    }
}

void PutU8(std::uint8_t v)
{
    GOut.push_back(char(v));
}

// The field width is sizeof(T), so callers name the type explicitly to match the record layout:
// PutLe<std::uint32_t>(258) appends the bytes 2, 1, 0, 0.
template <typename T> void PutLe(T v)
{
    unsigned char b[sizeof(T)];
    std::memcpy(b, &v, sizeof(T));
    // The machines this runs on are little-endian; the order is written down anyway.
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__);
    GOut.append(reinterpret_cast<const char *>(b), sizeof(T));
}

// The byte count goes first and no terminating zero follows, so the receiver depends on the count
// to find the next record.
void PutText(const char *text, std::size_t n)
{
    PutLe<std::uint32_t>(std::uint32_t(n));
    GOut.append(text, n);
}

// Writes the failure record and flushes it along with whatever was still buffered. It returns 0
// for main to pass on, so the exit status does not tell a failure from a good read; the 'E' record
// does.
int Fail(std::uint32_t code, const std::string &text)
{
    PutU8('E');
    PutLe<std::uint32_t>(code);
    PutText(text.data(), text.size());
    Flush();
    return 0;
}

// strtoll sets errno only on failure, so it is cleared first. The end checks reject an empty
// argument and trailing characters such as "12x", while "-1" passes, as the sheet argument needs.
bool ParseNumber(const char *text, long long &value)
{
    errno = 0;
    char *end = nullptr;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end && *end == 0 && end != text;
}

// A bound on the reader's own memory, so that a hostile file ends this process and not the machine.
// Address-space limits and the sanitizers' shadow memory do not go together.
void LimitMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    return;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return;
#endif
#endif
    rlimit limit{};
    // The cast comes before the shift because 4 << 30, which is 4 GiB, does not fit a 32-bit int.
    limit.rlim_cur = limit.rlim_max = rlim_t(4) << 30;
    setrlimit(RLIMIT_AS, &limit);
}

} // namespace

int main(int argc, char **argv)
{
    long long maxCells = 0;
    long long maxCellBytes = 0;
    long long onlySheet = -1;
    if (argc != 4 || !ParseNumber(argv[1], maxCells) || !ParseNumber(argv[2], maxCellBytes) ||
        !ParseNumber(argv[3], onlySheet)) {
        std::fprintf(stderr, "usage: quor-xlsread MAX_CELLS MAX_CELL_BYTES SHEET < FILE\n");
        return Fail(XlsRead::xrUsage, "usage");
    }
    // The limit has to stand before the library starts to parse the file.
    LimitMemory();

    const void *handle = nullptr;
    // The caller opened the file: it is this process's standard input.
    const int opened = freexl_open("/proc/self/fd/0", &handle);
    if (opened != FREEXL_OK || !handle) {
        // A failed open may still have left a handle, and the closer below does not exist yet.
        if (handle)
            freexl_close(handle);
        return Fail(XlsRead::xrOpenFailed, std::to_string(opened));
    }
    // Closes the handle on each return from here on, so the failure paths below need no close of
    // their own.
    struct TCloser
    {
        const void *Handle;
        ~TCloser() { freexl_close(Handle); }
    } closer{handle};

    unsigned int sheetCount = 0;
    if (freexl_get_info(handle, FREEXL_BIFF_SHEET_COUNT, &sheetCount) != FREEXL_OK)
        return Fail(XlsRead::xrNoSheetList, std::string());
    PutU8('N');
    PutLe<std::uint32_t>(sheetCount);
    // The argument counts from 0 but the message from 1: asking for sheet 3 of a three-sheet
    // workbook reports "4". The 'N' record has already gone out by then.
    if (onlySheet >= 0 && (unsigned long long)onlySheet >= sheetCount)
        return Fail(XlsRead::xrNoSheet, std::to_string(onlySheet + 1));

    long long cells = 0;
    // The cap keeps s within the unsigned short that the library calls take.
    for (unsigned int s = 0; s < sheetCount && s < 65535; ++s) {
        if (onlySheet >= 0 && s != (unsigned long long)onlySheet)
            continue;
        const char *name = nullptr;
        // A sheet without a readable name is still announced, with an empty one; strlen and Fail
        // need a non-null pointer.
        if (freexl_get_worksheet_name(handle, static_cast<unsigned short>(s), &name) != FREEXL_OK || !name)
            name = "";
        PutU8('S');
        PutLe<std::uint32_t>(s);
        PutText(name, std::strlen(name));
        unsigned int rows = 0;
        unsigned short columns = 0;
        // The dimensions and cell values are those of the active sheet, so selecting it comes
        // first.
        if (freexl_select_active_worksheet(handle, static_cast<unsigned short>(s)) != FREEXL_OK ||
            freexl_worksheet_dimensions(handle, &rows, &columns) != FREEXL_OK)
            return Fail(XlsRead::xrSheetFailed, name);
        for (unsigned int r = 0; r < rows && r < 1048576u; ++r) {
            for (unsigned short c = 0; c < columns; ++c) {
                FreeXL_CellValue value;
                // A cell that cannot be fetched is passed over and does not end the read.
                if (freexl_get_cell_value(handle, r, c, &value) != FREEXL_OK)
                    continue;
                switch (value.type) {
                case FREEXL_CELL_INT:
                    PutU8('I');
                    PutLe<std::uint32_t>(r);
                    PutLe<std::uint16_t>(c);
                    PutLe<std::int64_t>(value.value.int_value);
                    break;
                case FREEXL_CELL_DOUBLE:
                    PutU8('F');
                    PutLe<std::uint32_t>(r);
                    PutLe<std::uint16_t>(c);
                    PutLe<double>(value.value.double_value);
                    break;
                case FREEXL_CELL_TEXT:
                case FREEXL_CELL_SST_TEXT:
                case FREEXL_CELL_DATE:
                case FREEXL_CELL_DATETIME:
                case FREEXL_CELL_TIME: {
                    // The text stays with the library; PutText copies it into the buffer before
                    // the next cell is asked for.
                    const char *text = value.value.text_value ? value.value.text_value : "";
                    const std::size_t n = std::strlen(text);
                    // Checked before any byte of the record is put out, so an overlong cell leaves
                    // no half-written 'T' record. The limit itself is allowed: with 5, a text of 5
                    // bytes passes and one of 6 fails.
                    if ((long long)n > maxCellBytes)
                        return Fail(XlsRead::xrCellTooLong, std::string());
                    const std::uint8_t kind = value.type == FREEXL_CELL_DATE       ? XlsRead::xrDate
                                              : value.type == FREEXL_CELL_DATETIME ? XlsRead::xrDateTime
                                              : value.type == FREEXL_CELL_TIME     ? XlsRead::xrTime
                                                                                   : XlsRead::xrText;
                    PutU8('T');
                    PutLe<std::uint32_t>(r);
                    PutLe<std::uint16_t>(c);
                    PutU8(kind);
                    PutText(text, n);
                    break;
                }
                default:
                    // This continues the column loop, so empty cells and other types are neither
                    // written nor counted.
                    continue;
                }
                // The count covers all sheets read, not one. With a limit of 2, the third cell's
                // record is already in the buffer when the failure record follows it.
                if (++cells > maxCells)
                    return Fail(XlsRead::xrTooManyCells, std::string());
                // Flushing from 64 KiB on keeps the buffer to about that size plus one record,
                // however large the workbook is.
                if (GOut.size() >= (1u << 16))
                    Flush();
            }
        }
    }
    // Written only after the loops ran to their end, so output without it is not a complete read.
    PutU8('Z');
    Flush();
    return 0;
}
