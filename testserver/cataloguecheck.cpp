/*
 * Loads catalogue files into a TSpHost and collects, as a list of problems, whatever does not fit
 * together among the SQL steps, declared parameters, result codes, application-server signatures
 * and stored rows. A second path scans the client's source text for call sites and looks each
 * found name up in a host loaded the same way. The two paths build a host of their own and share
 * no state, so they can run in either order. A finding does not stop a run: the loops go on, and
 * an empty list means that nothing was found.
 */
#include "cataloguecheck.h"

#include "appserver.h"
#include "catalogueformat.h"
#include "sphost.h"

#include "base/errortexts.h"
#include "base/exceptions.h"
#include "model/groupskill.h"
#include "connection/appsrvdm.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace {

// The parameters the host gives every procedure.
const QStringList HostParams{QStringLiteral("session_user"), QStringLiteral("session_company"),
                             QStringLiteral("now")};

// Joins the names for a message; it adds commas but no quotation marks.
QString Quote(const QStringList &names)
{
    return names.join(QStringLiteral(", "));
}

} // namespace

// Works on the SQL text, so only integer literals directly after THEN or ELSE count: "CASE WHEN a
// THEN 3 WHEN b THEN -1 ELSE 0 END" gives -1 and 3. A code that comes from a subquery or a column
// is not seen.
QList<int> CheckCodes(const QString &checkSql)
{
    static const QRegularExpression literal(QStringLiteral("\\b(?:THEN|ELSE)\\s+(-?\\d+)\\b"),
                                            QRegularExpression::CaseInsensitiveOption);
    QList<int> codes;
    auto it = literal.globalMatch(checkSql);
    while (it.hasNext()) {
        // toInt gives 0 for a literal too large for an int, so such a literal is dropped together
        // with the real zeros.
        const int code = it.next().captured(1).toInt();
        if (code != 0 && !codes.contains(code))
            codes << code;
    }
    std::sort(codes.begin(), codes.end());
    return codes;
}

// Expects a host whose catalogues are already loaded, since it reads the rows they stored.
QList<TCatalogueProblem> CheckStoredValues(TSpHost &host)
{
    // Every stored skill combination (columns named skill_comb, in any table) as the client reads it.
    QList<TCatalogueProblem> problems;
    const QList<QVariantList> tables =
        host.Query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"));
    for (const QVariantList &table : tables) {
        const QString name = table.value(0).toString();
        const QList<QVariantList> columns =
            host.Query(QStringLiteral("SELECT name FROM pragma_table_info(:t)"), {{QStringLiteral("t"), name}});
        for (const QVariantList &column : columns) {
            const QString col = column.value(0).toString();
            if (col != QLatin1String("skill_comb"))
                continue;
            // Identifiers cannot be bound as parameters as the table name was above, so they go
            // into the text in double quotes. Null and empty values are left out and do not count
            // as problems.
            const QList<QVariantList> values = host.Query(
                QStringLiteral("SELECT DISTINCT \"%1\" FROM \"%2\" WHERE \"%1\" IS NOT NULL AND \"%1\" <> ''")
                    .arg(col, name));
            for (const QVariantList &value : values) {
                const QString text = value.value(0).toString();
                QStringList list;
                // Only the exception matters here; the parsed list is thrown away. Catching it per
                // value lets one bad combination be reported without hiding the others.
                try {
                    ParseSkillComb(text, list);
                } catch (const ERQException &e) {
                    problems.append({name + QLatin1Char('.') + col,
                                     QStringLiteral("the skill combination %1 does not parse: %2")
                                         .arg(text, e.Message().simplified())});
                }
            }
        }
    }
    return problems;
}

QList<TCatalogueProblem> CheckCatalogueFiles(const QStringList &files)
{
    QList<TCatalogueProblem> problems;
    TSpHost host(QString(), false);
    host.LoadCatalogues(files, true);
    // Load errors become problems, but the checks below still run on whatever did load.
    for (const QString &e : host.LoadErrors())
        problems.append({QStringLiteral("load"), e});

    problems += CheckStoredValues(host);

    for (const TSpProcedureInfo &proc : host.ProcedureInfos()) {
        const QString where = proc.Catalogue + QLatin1Char('/') + proc.Name;
        QStringList used;
        QStringList produced;
        for (const auto &[kind, sql] : proc.Steps) {
            QString error;
            // A step that does not prepare is left out of the used and produced names, so one
            // broken step can also bring follow-up reports such as "declared but not used" or
            // "signature output is not produced".
            if (!host.Prepares(sql, &error)) {
                problems.append(
                    {where, QStringLiteral("%1 step does not prepare: %2 (%3)").arg(kind, error, sql)});
                continue;
            }
            for (const QString &p : SqlPlaceholders(sql)) {
                if (!used.contains(p))
                    used << p;
            }
            // Only "out" steps can supply the outputs that the signature check below looks for.
            if (kind == QLatin1String("out"))
                produced += host.ColumnsOf(sql, nullptr);
        }
        QStringList unused;
        for (auto it = proc.ParamTypes.begin(); it != proc.ParamTypes.end(); ++it) {
            // active_user names the caller; the application server checks it against the session.
            if (!used.contains(it.key()) && it.key() != QLatin1String("active_user"))
                unused << it.key();
        }
        if (!unused.isEmpty())
            problems.append({where, QStringLiteral("declared but not used: ") + Quote(unused)});
        QStringList undeclared;
        for (const QString &p : std::as_const(used)) {
            // The host's own parameters may be used without being declared: a step with now
            // passes, while one with an undeclared item_id is reported.
            if (!proc.ParamTypes.contains(p) && !HostParams.contains(p))
                undeclared << p;
        }
        if (!undeclared.isEmpty())
            problems.append({where, QStringLiteral("used but not declared: ") + Quote(undeclared)});

        // The client shows the texts of the operation's codes where it has texts for it.
        if (HasErrorTexts(proc.ErrorTexts)) {
            const int textCount = ErrorTextCount(proc.ErrorTexts);
            for (const auto &[kind, sql] : proc.Steps) {
                if (kind != QLatin1String("check"))
                    continue;
                for (const int code : CheckCodes(sql)) {
                    // 1000 and 2000 have texts of their own, and no other code from 1000 on is looked
                    // up (it reads the missing-text message); the first text may be the general one.
                    if (code >= 1000 || code < 0 || proc.Accepted.contains(code) || proc.ReadByCaller.contains(code))
                        continue;
                    // With five texts, code 6 is reported as out of range and code 3 only if its
                    // text is empty; code 1 passes even with an empty text.
                    if (code > textCount || (code > 1 && ErrorTextOf(proc.ErrorTexts, code).isEmpty()))
                        problems.append({where, QStringLiteral("result code %1 has no error text for %2")
                                                    .arg(QString::number(code), proc.ErrorTexts)});
                }
            }
        }

        // The application server's signature names the procedure's inputs and outputs.
        const QStringList sig = host.AppServerSignature(proc.Name);
        if (!sig.isEmpty()) {
            QStringList inputs;
            // A slot marked & is an output, one marked = is both input and output, and an unmarked
            // one is an input. From "id", "&name", "=rev" the outputs name and rev must be
            // produced, and the inputs are id and rev.
            for (const QString &slot : sig) {
                if (slot.startsWith(u'&') || slot.startsWith(u'=')) {
                    if (!produced.contains(slot.mid(1)))
                        problems.append(
                            {where, QStringLiteral("signature output %1 is not produced").arg(slot.mid(1))});
                }
                if (!slot.startsWith(u'&'))
                    inputs << (slot.startsWith(u'=') ? slot.mid(1) : slot);
            }
            QStringList declared = proc.ParamTypes.keys();
            std::sort(inputs.begin(), inputs.end());
            // The lists are compared position by position, which relies on ParamTypes giving its
            // keys in ascending order. An input named twice in the signature also makes them
            // differ.
            if (inputs != declared)
                problems.append({where, QStringLiteral("signature inputs (%1) are not the declared ones (%2)")
                                            .arg(Quote(inputs), Quote(declared))});
        }
    }
    return problems;
}

// Matches the raw text of the files, so a name counts only when it is written as a QStringLiteral
// at the call, and a call inside a comment counts too.
QList<TClientCall> ClientCalls(const QStringList &sourceDirs)
{
    // The call sites that name a procedure, method or provider: the batch and direct calls of the REST
    // road, the application server's methods and data sets, the readers of the model and shell that
    // take the name.
    static const QRegularExpression call(
        QStringLiteral("\\b(AddCall|CallSP|CallSPRows|CallSPOut|Invoke|Call|AddRead|RunAccessCall|"
                       "CallAppServer|TProductVersionList)\\(\\s*QStringLiteral\\(\"([A-Za-z]\\w*)\"\\)"));
    static const QStringList appServerSites{QStringLiteral("Invoke"), QStringLiteral("Call"),
                                            QStringLiteral("RunAccessCall"), QStringLiteral("CallAppServer")};
    // The provider is the second literal of the constructor; the first may be empty and is not
    // captured.
    static const QRegularExpression provider(
        QStringLiteral("\\b(TAppSrvDataSet)\\s+\\w+\\(\\s*QStringLiteral\\(\"\\w*\"\\),\\s*"
                       "QStringLiteral\\(\"([A-Za-z]\\w*)\"\\)"));
    // A data set of the administration module by name ("cdsSkillGet"): the provider behind it.
    static const QRegularExpression dataSet(
        QStringLiteral("\\b(Cds)\\(\\s*QStringLiteral\\(\"(cds\\w+)\"\\)"));
    QList<TClientCall> calls;
    // Lower-cased names already taken, across all folders. A name is kept once, with the place and
    // the AppServer flag of the match that came first.
    QSet<QString> seen;
    for (const QString &dir : sourceDirs) {
        QDirIterator it(dir, {QStringLiteral("*.cpp"), QStringLiteral("*.h")}, QDir::Files,
                        QDirIterator::Subdirectories);
        QStringList paths;
        while (it.hasNext())
            paths << it.next();
        // QDirIterator promises no order; sorting keeps the reported place of a name the same from
        // run to run.
        std::sort(paths.begin(), paths.end());
        for (const QString &path : std::as_const(paths)) {
            if (path.contains(QStringLiteral("/tests/")))
                continue;
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly))
                continue;
            const QString text = QString::fromUtf8(file.readAll());
            // The whole file is searched with one pattern after the other, so within a file a
            // match of the first pattern wins over a provider or data set of the same name higher
            // up.
            for (const QRegularExpression *re : {&call, &provider, &dataSet}) {
                auto m = re->globalMatch(text);
                while (m.hasNext()) {
                    const QRegularExpressionMatch match = m.next();
                    QString name = match.captured(2);
                    if (re == &dataSet) {
                        // Turns the data set's name into its provider's, the name a catalogue
                        // would serve. If no provider fits, the cds name stays and is looked up as
                        // it is.
                        for (const QString &p : TAdminDM::ProviderNames()) {
                            if (TAdminDM::DataSetNameOf(p).compare(name, Qt::CaseInsensitive) == 0)
                                name = p;
                        }
                    }
                    // Matches of the provider and data set patterns always belong to the
                    // application server; for the general pattern the called function decides.
                    const bool appServer = re != &call || appServerSites.contains(match.captured(1));
                    if (seen.contains(name.toLower()))
                        continue;
                    seen.insert(name.toLower());
                    const int line = int(text.left(match.capturedStart()).count(QLatin1Char('\n'))) + 1;
                    calls.append({name, QStringLiteral("%1:%2").arg(path, QString::number(line)), appServer});
                }
            }
        }
    }
    return calls;
}

QList<TCatalogueProblem> CheckClientCalls(const QStringList &sourceDirs, const QStringList &files)
{
    TSpHost host(QString(), false);
    // Load errors are not reported here; a procedure that failed to load shows up only as a name
    // in no catalogue.
    host.LoadCatalogues(files, true);
    const QStringList own = TAppServerFrontEnd::OwnMethods();
    QList<TCatalogueProblem> problems;
    for (const TClientCall &c : ClientCalls(sourceDirs)) {
        // The front end answers these itself, so they need no catalogue entry.
        if (own.contains(c.Name, Qt::CaseInsensitive))
            continue;
        // A name in no catalogue is reported once, without a second report about its signature.
        if (!host.HasProcedure(c.Name))
            problems.append({c.Where, QStringLiteral("%1 is not in any catalogue").arg(c.Name)});
        else if (c.AppServer && !host.HasAppServerSignature(c.Name))
            problems.append({c.Where, QStringLiteral("%1 has no application-server signature").arg(c.Name)});
    }
    return problems;
}
