// A dataset bound to a named request (provider) of the application server, as
// the provider request helper (provider.h) uses it. The application-server
// road implements it: the request runs a stored procedure with named
// parameters ("@" before each name) and reports its result in the output
// parameters RETURN_VALUE (0 for success) and, where the procedure has it,
// "@FaultMessage"; the rows it returns are read by field name.
#pragma once

#include "exceptions.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <stdexcept>

// A failure of the remote call layer that carries a COM-style result code: a
// connection-level failure, shown as "Connection with the database failed."
// unless its message is exactly "Timeout expired". The road raises it with
// HResultUnexpected when the server answered in an unexpected way although
// the request may have run; the helper then lets the request's own
// RETURN_VALUE decide.
class EProviderError : public ESocketError
{
public:
    static constexpr quint32 HResultUnexpected = 0x8000FFFFu;

    EProviderError(const QString &msg, quint32 hResult) : ESocketError(msg), FHResult(hResult) {}
    quint32 HResult() const { return FHResult; }

private:
    quint32 FHResult;
};

class IProviderDataSet
{
public:
    virtual ~IProviderDataSet() = default;

    // The dataset's component name (cdsSubAreaGet, ...): the key of the request's error texts.
    virtual QString Name() const = 0;

    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;

    // Fetches the parameter definitions (before the request) or the output values (after it) from the
    // provider. May raise.
    virtual void FetchParams() = 0;
    // Parameters by their full names, "@" included ("RETURN_VALUE" has none).
    virtual bool HasParam(const QString &name) const = 0;
    // Sets an input parameter; a null QVariant sends null. The helper sets known names only (HasParam).
    virtual void SetParam(const QString &name, const QVariant &value) = 0;
    // An output value; a null QVariant when the parameter holds null or does not exist.
    virtual QVariant ParamValue(const QString &name) const = 0;

    // Field names separated by ";" that order the rows, or empty.
    virtual void SetIndexFieldNames(const QString &names) = 0;
    // Runs the request and positions on the first row. Raises on failure (ESocketError for a broken
    // connection, EProviderError, or any other exception of the road).
    virtual void Open() = 0;

    // Rows.
    virtual int RecordCount() const = 0;
    virtual void First() = 0;
    virtual void Next() = 0;
    virtual bool Eof() const = 0;
    virtual bool HasField(const QString &fieldName) const = 0;
    // The names of the fields of the rows, in their order (empty before a request).
    virtual QStringList FieldNames() const { return {}; }
    // The value of a field in the current row; a null QVariant for a null field.
    virtual QVariant FieldValue(const QString &fieldName) const = 0;
};
