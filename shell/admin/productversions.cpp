/*
 * Loads two lists of product versions from the server and shows them in a window with two tabs. A
 * common list class runs a stored procedure and turns each row into an object; its two subclasses
 * differ in the procedure they name. The window loads both lists in its constructor, then fills
 * one grid from each. The grids refer to objects that the lists own, so they must be emptied
 * before the lists are destroyed.
 */
#include "productversions.h"

#include "base/exceptions.h"
#include "connection/vqconnection.h"
#include "shell/kit/gridframe.h"

#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

// Product and version are joined without a separator: "Admin" and "7.1" give "Admin7.1".
TProductVersion::TProductVersion(const QString &productName, const QString &version,
                                 const QString &lastDetected, const QString &firstDetected)
    : TRQObject(QString(), productName + version, nullptr, productName + version), ProductName(productName),
      Version(version), LastDetectedTime(lastDetected), FirstDetectedTime(firstDetected)
{
}

TProductVersionList::TProductVersionList(const QString &procedure, TVQConnection *connection)
{
    // A connection passed in wins over the program's shared one. With neither, the constructor
    // throws before any call is made.
    TVQConnection *conn = connection ? connection : VQConnection();
    if (!conn) {
        throw ERQException(QStringLiteral("TProductVersionList"), QStringLiteral("Create"),
                           QStringLiteral("Not connected."));
    }
    // The map holds the addresses of these four indexes, so they are read after the call. One
    // still at -1 means the column was not found, and its cells become empty text instead of
    // failing the load.
    int name = -1;
    int version = -1;
    int last = -1;
    int first = -1;
    const TColumnMap map = {{QStringLiteral("product_name"), &name},
                            {QStringLiteral("product_version"), &version},
                            {QStringLiteral("last_detected_time"), &last},
                            {QStringLiteral("first_detected_time"), &first}};
    TJSONHandle handle;
    conn->CallSPRows(procedure, {}, QString(), 0, handle, map);
    auto cell = [](const QJsonArray &row, int index) {
        return index < 0 ? QString() : JSONValueToStr(row.at(index));
    };
    try {
        for (const QJsonValue &r : handle.Rows) {
            const QJsonArray row = r.toArray();
            Add(new TProductVersion(cell(row, name), cell(row, version), cell(row, last), cell(row, first)));
        }
    } catch (...) {
        // The destructor does not run for an object whose constructor throws, so the rows added so
        // far are deleted here before the exception travels on.
        for (int i = Count() - 1; i >= 0; --i) {
            delete GetRQObject(i);
        }
        throw;
    }
}

TProductVersionList::~TProductVersionList()
{
    for (int i = Count() - 1; i >= 0; --i) {
        delete GetRQObject(i);
    }
}

TLatestVersionList::TLatestVersionList(TVQConnection *connection)
    : TProductVersionList(QStringLiteral("ProductVersionGetCurrent"), connection)
{
}

TProductHistoryList::TProductHistoryList(TVQConnection *connection)
    : TProductVersionList(QStringLiteral("ProductVersionGetHistory"), connection)
{
}

TProductVersionFrm::TProductVersionFrm(QWidget *parent, TVQConnection *connection) : TStandardForm(parent)
{
    setObjectName(QStringLiteral("TProductVersionFrm"));
    setWindowTitle(QStringLiteral("Product versions"));
    setMinimumSize(602, 200);
    btnCancel->hide();
    // A widget takes one layout, so a vertical one already on the panel is reused.
    auto *layout = qobject_cast<QVBoxLayout *>(pnlMain->layout());
    if (!layout) {
        layout = new QVBoxLayout(pnlMain);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    pgcTabs = new QTabWidget(pnlMain);
    pgcTabs->setObjectName(QStringLiteral("pgcTabs"));
    layout->addWidget(pgcTabs);
    // The grid pointer comes in by reference, so the call sets the member itself.
    auto makeTab = [this](const QString &caption, TRQGridFrame *&grid) {
        auto *page = new QWidget(pgcTabs);
        auto *l = new QVBoxLayout(page);
        grid = new TRQGridFrame(page);
        l->addWidget(grid);
        pgcTabs->addTab(page, caption);
        grid->SetColCount(4);
        grid->SetCaptions(QStringList{QStringLiteral("Component"), QStringLiteral("Version"),
                                      QStringLiteral("First used"), QStringLiteral("Most recently used")});
        grid->SetElastic(3, 1);
        return page;
    };
    tbsVersions = makeTab(QStringLiteral("Versions most recently used"), cggVersions);
    tbsHistory = makeTab(QStringLiteral("Product history"), cggHistory);
    cggVersions->setObjectName(QStringLiteral("cggVersions"));
    cggHistory->setObjectName(QStringLiteral("cggHistory"));
    pgcTabs->setCurrentIndex(0);

    // Both lists load before either grid is filled. If a call throws, no grid holds a row yet, and
    // a list already loaded is freed by its unique_ptr.
    FVersions = std::make_unique<TLatestVersionList>(connection);
    FHistory = std::make_unique<TProductHistoryList>(connection);
    Fill(cggVersions, *FVersions);
    Fill(cggHistory, *FHistory);
    resize(700, 360);
}

// The list members go right after this body, but the grids, as child widgets, live on until the
// QWidget base destructor.
TProductVersionFrm::~TProductVersionFrm()
{
    // The grids refer to the objects: empty them before the lists go.
    cggVersions->Clear();
    cggHistory->Clear();
}

void TProductVersionFrm::Fill(TRQGridFrame *grid, TRQObjectList &list)
{
    grid->BeginUpdate();
    grid->Clear();
    for (TRQObject *o : list) {
        // The cast holds because the list constructor adds nothing but TProductVersion objects.
        auto *v = static_cast<TProductVersion *>(o);
        const int row = grid->AddRQObject(v);
        grid->SetCell(0, row, v->ProductName);
        grid->SetCell(1, row, v->Version);
        // First use comes before last use here, matching the captions; the object's constructor
        // takes them the other way round.
        grid->SetCell(2, row, v->FirstDetectedTime);
        grid->SetCell(3, row, v->LastDetectedTime);
    }
    grid->EndUpdate(true, true);
}
