/*
 * Records where C++ exceptions are thrown and turns return addresses into readable lines. A throw
 * enters through the __cxa_throw defined here, which stores the thread's frames in a per-thread
 * ring and then hands the throw to the run time. A later query finds the record by object address,
 * and the frames are resolved and formatted only then. The ring is thread-local and needs no lock,
 * while the symbol state is shared and used only under one mutex. That mutex is not recursive, so
 * code holding it must not call back into the capture or look-up methods.
 */
#include "stacktrace.h"

#include <QFileInfo>
#include <QStringList>

#include <array>
#include <mutex>

#include <cxxabi.h>
#include <dlfcn.h>
#include <execinfo.h>
#include <link.h>
#include <unistd.h>

#if __has_include(<elfutils/libdwfl.h>)
#define QUOR_HAVE_LIBDW 1
#include <elfutils/libdwfl.h>
#endif

namespace {

// One lock round every walk and symbol call.
std::mutex &TraceLock()
{
    static std::mutex lock;
    return lock;
}

// ---- Symbol state --------------------------------------------------------

struct TSymbolState
{
    bool SymbolsReady = false;
    unsigned long long Adds = 0;
    unsigned long long Subs = 0;
    int LoadCount = 0;
#if defined(QUOR_HAVE_LIBDW)
    Dwfl *Handle = nullptr;
#endif
};

TSymbolState &Symbols()
{
    static TSymbolState state;
    return state;
}

// Expects data to point at two counters: modules added, then modules removed.
int ReadLoadCounters(struct dl_phdr_info *info, size_t, void *data)
{
    auto *counters = static_cast<unsigned long long *>(data);
    counters[0] = info->dlpi_adds;
    counters[1] = info->dlpi_subs;
    return 1; // the counters are the same in every entry
}

// Under the lock: load the symbol tables, or load them again when modules
// came or went since the last load.
void InitSymbols()
{
    TSymbolState &s = Symbols();
    unsigned long long counters[2] = {0, 0};
    dl_iterate_phdr(ReadLoadCounters, counters);
    // Both counters are compared because one module unloaded and another loaded leaves the number
    // of modules the same: adds 10 to 11 and subs 2 to 3 still forces a reload.
    if (s.SymbolsReady && (counters[0] != s.Adds || counters[1] != s.Subs)) {
#if defined(QUOR_HAVE_LIBDW)
        if (s.Handle)
            dwfl_end(s.Handle);
        s.Handle = nullptr;
#endif
        s.SymbolsReady = false;
    }
    if (s.SymbolsReady)
        return;
    s.Adds = counters[0];
    s.Subs = counters[1];
#if defined(QUOR_HAVE_LIBDW)
    // Static, like the callback table, because the session keeps using both after this function
    // has returned.
    static char *debugInfoPath = nullptr;
    static const Dwfl_Callbacks callbacks = {dwfl_linux_proc_find_elf, dwfl_standard_find_debuginfo, nullptr,
                                             &debugInfoPath};
    s.Handle = dwfl_begin(&callbacks);
    if (s.Handle) {
        // A session that could not read the process's modules is dropped, and names then come from
        // dladdr alone.
        if (dwfl_linux_proc_report(s.Handle, getpid()) != 0 ||
            dwfl_report_end(s.Handle, nullptr, nullptr) != 0) {
            dwfl_end(s.Handle);
            s.Handle = nullptr;
        }
    }
#endif
    // Set even when no session could be opened, so a failed load is not tried again on every call
    // but only after the module counters change.
    s.SymbolsReady = true;
    ++s.LoadCount;
}

QString Demangled(const char *name)
{
    if (!name || !*name)
        return QString();
    int status = 0;
    char *plain = abi::__cxa_demangle(name, nullptr, nullptr, &status);
    // A name that is not a mangled C++ one, such as a plain C function's, is shown as it stands.
    QString text = QString::fromUtf8(status == 0 && plain ? plain : name);
    free(plain);
    return text;
}

// Pads with zeros but never cuts: with 8 digits 1A2B becomes 00001A2B, and a longer address keeps
// all its digits.
QString Hex(quintptr value, int digits)
{
    return QString::number(value, 16).toUpper().rightJustified(digits, QLatin1Char('0'));
}

// ---- Traces of thrown objects -------------------------------------------

struct TThrowRecord
{
    const void *Object = nullptr;
    int Count = 0;
    std::array<void *, StackTraceMaxFrames> Addresses{};
};

// The last throws of this thread, so that an exception thrown and caught
// while another one is being handled does not hide the first one's trace.
constexpr int ThrowRecordCount = 8;
struct TThrowRing
{
    std::array<TThrowRecord, ThrowRecordCount> Records;
    int Next = 0;
    int Used = 0;
};

thread_local TThrowRing ThrowRing;
thread_local bool InThrowHook = false;

[[gnu::noinline]] void RecordThrow(const void *object)
{
    // A throw raised on this thread while a trace is being taken goes unrecorded; recording it
    // would ask for the trace lock a second time.
    if (InThrowHook)
        return;
    InThrowHook = true;
    TThrowRecord &r = ThrowRing.Records[ThrowRing.Next];
    r.Object = object;
    // Skip RecordThrow and the throw hook itself.
    r.Count = TStackTraceHlp::CaptureStackTrace(2, r.Addresses.data(), StackTraceMaxFrames - 1);
    // The oldest record is overwritten once the ring is full: after slot 7 Next returns to 0, and
    // Used stays at 8.
    ThrowRing.Next = (ThrowRing.Next + 1) % ThrowRecordCount;
    ThrowRing.Used = qMin(ThrowRing.Used + 1, ThrowRecordCount);
    InThrowHook = false;
}

// Searches from the newest record back, so a reused object address finds its latest throw; null
// matches the newest record. With Next at 2 the slots are tried in the order 1, 0, 7. The result
// points into the ring and holds only until later throws of this thread overwrite it.
const TThrowRecord *FindThrow(const void *object)
{
    for (int i = 1; i <= ThrowRing.Used; ++i) {
        const TThrowRecord &r = ThrowRing.Records[(ThrowRing.Next - i + ThrowRecordCount) % ThrowRecordCount];
        if (!object || r.Object == object)
            return &r;
    }
    return nullptr;
}

} // namespace

// The throw of the program's own code comes here first (the linker binds the
// program's throw statements to this definition): record the trace, then let
// the run time's own throw do its work.
namespace __cxxabiv1 {
extern "C" void __cxa_throw(void *object, std::type_info *type, void (*destructor)(void *))
{
    using TThrow = void (*)(void *, std::type_info *, void (*)(void *));
    // RTLD_NEXT looks past this definition; an ordinary look-up could find this function again and
    // recurse without end.
    static const TThrow next = reinterpret_cast<TThrow>(dlsym(RTLD_NEXT, "__cxa_throw"));
    RecordThrow(object);
    if (!next)
        std::terminate();
    // Does not return. A bare "throw;" goes through __cxa_rethrow instead, so it adds no record
    // and the first trace stays.
    next(object, type, destructor);
    __builtin_unreachable();
}
} // namespace __cxxabiv1

[[gnu::noinline]] int TStackTraceHlp::CaptureStackTrace(int skip, void **addresses, int highIndex)
{
    if (!addresses || highIndex < 0)
        return 0;
    std::lock_guard<std::mutex> guard(TraceLock());
    InitSymbols();
    // The walk may start inside the run time (or a sanitizer's wrapper of
    // it): the caller's frame is the one that returns where this call
    // returns.
    void *const returnAddress = __builtin_extract_return_addr(__builtin_return_address(0));
    // The limit of 32, with the 8 spare frames below, is what the 40 extra entries of the array
    // allow for. For skip 2 and highIndex 63, wanted is 64 + 2 + 8 = 74 of 104.
    skip = qBound(0, skip, 32);
    void *frames[StackTraceMaxFrames + 40];
    const int wanted = qMin(highIndex + 1, StackTraceMaxFrames) + skip + 8;
    const int got = backtrace(frames, qMin(wanted, int(std::size(frames))));
    // Used when the return address is not among the first 8 frames: frame 0 is then taken to be
    // this function.
    int first = 1;
    for (int i = 0; i < qMin(got, 8); ++i) {
        if (frames[i] == returnAddress) {
            first = i;
            break;
        }
    }
    int stored = 0;
    // With skip 0 the first address stored is the one in the direct caller.
    for (int i = first + skip; i < got && stored <= highIndex && stored < StackTraceMaxFrames; ++i)
        addresses[stored++] = frames[i];
    return stored;
}

TStackTraceHlp::TFrameInfo TStackTraceHlp::GetFrameInfo(void *address)
{
    std::lock_guard<std::mutex> guard(TraceLock());
    InitSymbols();
    TFrameInfo info;
    const auto addr = reinterpret_cast<quintptr>(address);
    // A return address: the call itself lies just before it.
    const quintptr lookup = addr > 0 ? addr - 1 : addr;

    QString module;
    QString symbol;
    quintptr symbolStart = 0;
    Dl_info dl{};
    // If a call is the last instruction of its function, its return address already belongs to
    // whatever follows. A call at 0x1000 that returns to 0x1005 is looked up as 0x1004, still
    // inside the call.
    if (dladdr(reinterpret_cast<void *>(lookup), &dl) != 0) {
        if (dl.dli_fname && *dl.dli_fname)
            module = QFileInfo(QString::fromLocal8Bit(dl.dli_fname)).fileName();
        if (dl.dli_sname) {
            symbol = Demangled(dl.dli_sname);
            symbolStart = reinterpret_cast<quintptr>(dl.dli_saddr);
        }
    }
#if defined(QUOR_HAVE_LIBDW)
    // Only where the loader knows a module: the debug information's map of
    // modules may be older than the process's mappings.
    Dwfl *dwfl = module.isEmpty() ? nullptr : Symbols().Handle;
    if (dwfl) {
        if (Dwfl_Module *mod = dwfl_addrmodule(dwfl, lookup)) {
            if (module.isEmpty()) {
                const char *name =
                    dwfl_module_info(mod, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
                if (name)
                    module = QFileInfo(QString::fromLocal8Bit(name)).fileName();
            }
            // The loader knows only dynamic symbols; the module's full symbol table can also name
            // static functions.
            if (symbol.isEmpty()) {
                GElf_Off offset = 0;
                GElf_Sym sym{};
                if (const char *name =
                        dwfl_module_addrinfo(mod, lookup, &offset, &sym, nullptr, nullptr, nullptr)) {
                    symbol = Demangled(name);
                    // The offset counts from the symbol to the looked-up address: 0x1004 with
                    // offset 4 gives 0x1000.
                    symbolStart = lookup - offset;
                }
            }
            if (Dwfl_Line *line = dwfl_module_getsrc(mod, lookup)) {
                int lineNo = 0;
                if (const char *file = dwfl_lineinfo(line, nullptr, &lineNo, nullptr, nullptr, nullptr)) {
                    info.FileName = QString::fromLocal8Bit(file);
                    info.LineNumber = quint32(qMax(0, lineNo));
                }
            }
        }
    }
#endif
    if (!module.isEmpty())
        info.ModuleText = module + QStringLiteral(": ");
    if (!symbol.isEmpty()) {
        info.SymbolText = symbol;
        // The offset stands in for a missing line number and is taken from the return address
        // itself: 0x1005 in a symbol at 0x1000 gives " + 0x5". The comparison keeps the unsigned
        // difference from wrapping.
        if (info.LineNumber == 0) {
            info.FileName.clear();
            if (addr > symbolStart && symbolStart != 0)
                info.SymbolText +=
                    QStringLiteral(" + 0x") + QString::number(addr - symbolStart, 16).toUpper();
        }
    } else {
        info.FileName.clear();
        info.LineNumber = 0;
        info.SymbolText = QStringLiteral("0x") + Hex(addr, 8);
    }
    return info;
}

QString TStackTraceHlp::FrameLine(const TFrameInfo &info)
{
    if (info.LineNumber != 0)
        return QStringLiteral("%1%2 in %3 (Line %4)")
            .arg(info.ModuleText, info.SymbolText, info.FileName, QString::number(info.LineNumber));
    return info.ModuleText + info.SymbolText;
}

QString TStackTraceHlp::FormatStackTrace(void *const *addresses, int count)
{
    QStringList lines;
    // The lock is taken afresh for each address, and a null array gives an empty text.
    for (int i = 0; addresses && i < count; ++i)
        lines.append(FrameLine(GetFrameInfo(addresses[i])));
    return lines.join(QStringLiteral("\r\n"));
}

QString TStackTraceHlp::CurrentStackTrace(int skip)
{
    void *addresses[StackTraceMaxFrames];
    // The extra 1 leaves out this function's own frame.
    const int count = CaptureStackTrace(skip + 1, addresses, StackTraceMaxFrames - 1);
    return FormatStackTrace(addresses, count);
}

QString TStackTraceHlp::ExceptionStackTrace(const void *exceptionObject)
{
    if (!exceptionObject)
        return QStringLiteral("n/a");
    // The match is by address, so pass the thrown object itself, caught by reference; a copy has
    // another address.
    const TThrowRecord *r = FindThrow(exceptionObject);
    if (!r || r->Count == 0)
        return QStringLiteral("n/a");
    return FormatStackTrace(r->Addresses.data(), r->Count);
}

QString TStackTraceHlp::LastThrowStackTrace()
{
    const TThrowRecord *r = FindThrow(nullptr);
    if (!r || r->Count == 0)
        return QStringLiteral("n/a");
    return FormatStackTrace(r->Addresses.data(), r->Count);
}

int TStackTraceHlp::SymbolLoadCount()
{
    std::lock_guard<std::mutex> guard(TraceLock());
    return Symbols().LoadCount;
}
