// The files of the campaign record import: the user's input file, read
// through a private working copy in the temporary folder (a workbook
// converted to tab-delimited text there), and the log and error files of a
// run, written beside the input under a free name. Everything runs on the GUI
// thread.
#pragma once

#include "base/datetime.h"
#include "base/rqobject.h"
#include "shell/core/delimited.h"

#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>

#include <memory>

class TImportSource;

// A file of the import: key name the full path, display name the file name, and the state of its last
// failure (a system error code, 0 when none; 2 for an input that does not exist).
class TFileHandler : public TRQObject
{
public:
    QString ClassName() const override { return QStringLiteral("TFileHandler"); }
    int ErrorCode() const { return FErrorCode; }
    // A failure the system has no code for (a workbook that cannot be converted): its reason.
    QString ErrorReason() const { return FErrorReason; }

protected:
    void SetError(int Code, const QString &Reason = QString())
    {
        FErrorCode = Code;
        FErrorReason = Reason;
    }

private:
    int FErrorCode = 0;
    QString FErrorReason;
};

// The error code of a failure that carries its own reason instead of a system code.
constexpr int FileErrorWithReason = -1;

// The user's text of a file's state: for a file that exists, empty without error, else the display name,
// ": " and the system's message (or the failure's own reason); for one that does not exist, the system's
// "file not found" message.
QString FileErrorText(const TFileHandler &Handler);

// Workbooks are read by the program's own readers: always available.
bool ExcelAvailable();

// The lines of a working text file, one at a time, decoded by its byte-order mark, else as UTF-8 when
// valid, else in the program's code page.
class TImportLineStream
{
public:
    TImportLineStream();
    ~TImportLineStream();
    TImportLineStream(const TImportLineStream &) = delete;
    TImportLineStream &operator=(const TImportLineStream &) = delete;

    // False with the reason when the file cannot be opened.
    bool Open(const QString &FileName, QString &Error);
    // The next line; false at the end, and when the line is faulty or the reading failed (see Error).
    bool Next(QString &Line);
    // Why the last Next failed without reaching the end (a NUL, undecodable bytes, a read error); empty
    // at the end of the file.
    QString Error() const { return FError; }

private:
    std::unique_ptr<TImportSource> FSource;
    std::unique_ptr<TDelimitedReader> FReader;
    QString FError;
};

// The input of an import: the source file the user chose, read through a private working copy that is
// renewed whenever the source changes. Freeing the handler deletes the working files.
class TInputFileHandler : public TFileHandler
{
public:
    // The handler of the source, refreshed at once.
    explicit TInputFileHandler(const QString &Path);
    ~TInputFileHandler() override;
    QString ClassName() const override { return QStringLiteral("TInputFileHandler"); }

    // The working copy made when there is none or it is gone, and renewed when the source changed; both
    // working files removed (error 2) when the source is gone.
    void Refresh();
    // Refreshes, then the working text file's path (empty when the source is gone).
    QString GetTextFileName();
    // True when the source's time or size cannot be read or differ from those of the last copy.
    bool SourceIsNewer() const;
    // The lines of the working file after Skip, at most Limit of them; whether any line is left.
    // Reading stops at a faulty line; Error then says why.
    bool ReadLines(int Skip, int Limit, QStringList &Lines, QString *Error = nullptr);
    // The first Count lines joined by CR LF, decoded as ReadLines decodes them.
    QString GetSkippedLines(int Count);

    QString WorkingFile() const { return FWorkingFile; }
    QString WorkbookCopy() const { return FWorkbookCopy; }
    bool IsWorkbook() const { return FIsWorkbook; }
    int ImportCount() const { return FImportCount; }
    void SetImportCount(int Count) { FImportCount = Count; }

    // A source converted as a workbook: .xls or .xlsx, in any case.
    static bool IsWorkbookName(const QString &Path);

private:
    void MakeWorkingFileName();
    void Copy();
    bool CopySource(const QString &Target, QString &Reason);
    void RemoveWorkingFiles();

    QString FWorkingFile;
    QString FWorkbookCopy;
    bool FIsWorkbook = false;
    int FImportCount = 0;
    bool FCopied = false;
    QDateTime FCopiedTime;
    qint64 FCopiedSize = -1;
};

// The stamp of a run in output file names: the server date-time text with "." for ":".
QString OutputFileStamp(TDateTime RunStart);

// A log ("log") or error ("err") file of a run, beside the input under the first free name
// <base>.<kind>.<stamp>(<n>).txt, written as UTF-8 with CR LF.
class TOutputFileHandler : public TFileHandler
{
public:
    // Chooses the name and creates the file; a failure leaves the error code (FileErrorText says why).
    TOutputFileHandler(const QString &InputPath, const QString &Stamp, const QString &Kind);
    ~TOutputFileHandler() override;
    QString ClassName() const override { return QStringLiteral("TOutputFileHandler"); }

    bool IsOpen() const { return FFile.isOpen(); }
    QString InputPath() const { return FInputPath; }
    QString Kind() const { return FKind; }
    QString Stamp() const { return FStamp; }

    // The text and CR LF; ERQException (an input/output error) when the file is not open or the write fails.
    void WriteLine(const QString &Text);
    // Clears the error code and writes what is pending.
    void Flush();
    void CloseFile();

    // The longest path in characters and the longest file name in bytes an output gets.
    static constexpr int MaxPathChars = 259;
    static constexpr int MaxNameBytes = 255;

private:
    QString FInputPath;
    QString FStamp;
    QString FKind;
    QFile FFile;
};
