#pragma once

// Stack traces of the program: every C++ throw of the program's own code
// records the return addresses of the throwing thread (at most 64), and
// anything that logs an exception asks for that trace by the exception
// object. Addresses are resolved to "module: symbol in file (Line n)" lines:
// symbols from the dynamic loader and the debug information (libdw, when the
// build has it), names demangled.
//
// One lock serialises every walk and symbol look-up; the symbol tables are
// loaded lazily on the first look-up and read again after a module was
// loaded or unloaded.

#include <QString>

#include <cstdint>
#include <exception>

inline constexpr int StackTraceMaxFrames = 64;

class TStackTraceHlp
{
public:
    // One resolved address.
    struct TFrameInfo
    {
        // File name of the module followed by ": ", empty when unknown.
        QString ModuleText;
        // Symbol, possibly followed by " + 0x" and the offset in hex; "0x" and
        // the address (at least 8 hex digits) when no symbol is known.
        QString SymbolText;
        QString FileName;
        quint32 LineNumber = 0;
    };

    // The return addresses of the calling thread, innermost first, skipping
    // this call and skip more; at most highIndex + 1 of them. Returns the
    // number stored.
    static int CaptureStackTrace(int skip, void **addresses, int highIndex);
    static TFrameInfo GetFrameInfo(void *address);
    // "%s%s in %s (Line %u)" with a line number, "%s%s" without.
    static QString FrameLine(const TFrameInfo &info);
    // The lines of the addresses, innermost first, joined by CRLF.
    static QString FormatStackTrace(void *const *addresses, int count);
    // The trace of the caller.
    static QString CurrentStackTrace(int skip = 0);

    // The trace recorded when the object was thrown on this thread ("n/a"
    // when none was recorded: thrown elsewhere, by a library, or too long
    // ago).
    static QString ExceptionStackTrace(const void *exceptionObject);
    static QString ExceptionStackTrace(const std::exception &e) { return ExceptionStackTrace(&e); }
    // The trace of the most recent throw of this thread ("n/a" when none).
    static QString LastThrowStackTrace();

    // How often the symbol tables were (re)loaded (tests).
    static int SymbolLoadCount();
};
