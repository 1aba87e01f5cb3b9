// The address-book window's tests: the company books they start from and the helpers that find nodes
// and rows by their keys.
#pragma once

#include "phonebook/gui/phonebookadminfrm.h"
#include "shell/admin/tests/windowtestbed.h"

#include <QTest>

#include <QMenu>
#include <QStandardItemModel>
#include <QTreeView>
#include <QTreeWidget>

namespace pbtest {

using TFrm = TPhonebookAdminFrm;

// The system book "Company" (folder 5001): Anna and Solo at its top, Sales with three entries, Archive
// with 205, Regions with North below it; a second book "Partners" (5011) with one folder.
inline const char *const CompanySeed[] = {
    "INSERT INTO appsrv_phonebook (phonebook_id, gui_description, phonebook_scope, orgarea_name, owner_name, "
    "analyze_phone_number) VALUES (501, 'Company', 'system', '', '', 1), (502, 'Partners', 'system', '', '', 1)",
    "INSERT INTO appsrv_pb_folder (folder_id, phonebook_id, parent_id, gui_description) VALUES (5001, 501, NULL, "
    "'Company'), (5002, 501, 5001, 'Sales'), (5003, 501, 5001, 'Archive'), (5004, 501, 5001, 'Regions'), "
    "(5005, 501, 5004, 'North'), (5011, 502, NULL, 'Partners'), (5012, 502, 5011, 'Agencies')",
    "INSERT INTO appsrv_pb_entry (entry_id, folder_id, cn, sn, givenName, telephoneNumber, mobile, homePhone, "
    "exchange, facsimilePhoneNumber, mail, notes, pager, title, street, postOfficeBox, postalCode, postalAddress, "
    "uid, o, ou, c) VALUES (7001, 5001, 'Dr Anna Berg', 'Berg', 'Anna', '+46 8 1', '+46 70 9', '+46 8 2', '+46 8 3', "
    "'+46 8 4', 'anna@example.com', 'Call after ten', '0740', 'Manager', 'Sveavagen 1', 'Box 9', '111 34', "
    "'Stockholm', 'aberg', 'Quor AB', 'Support', 'Sweden')",
    "INSERT INTO appsrv_pb_entry (entry_id, folder_id, cn, givenName, mobile) VALUES (7002, 5001, 'Solo ', 'Solo', "
    "'+46 70 1')",
    "INSERT INTO appsrv_pb_entry (entry_id, folder_id, cn, sn, givenName, uid, jpegPhoto) VALUES "
    "(7011, 5002, 'Per berg', 'berg', 'Per', 'pb', x''), (7012, 5002, '', 'Berg', 'Lars', 'lb', x''), "
    "(7013, 5002, 'Eva Åberg', 'Åberg', 'Eva', 'ea', zeroblob(5000))",
    "INSERT INTO appsrv_pb_entry (entry_id, folder_id, cn, sn, givenName) VALUES (7021, 5005, '', 'Nord', 'Nils')",
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 205) INSERT INTO appsrv_pb_entry "
    "(folder_id, cn, sn, givenName) SELECT 5003, '', 'Old ' || printf('%03d', i), 'Former' FROM n",
};

// One right and the object class it applies to. Seed writes each of the two both as the name and
// as the shown text.
struct TRightRow
{
    const char *Right;
    const char *Function;
};

// Searches level by level: the list grows while it is walked, so children come after all nodes
// found earlier. For 5005 the top nodes 5001 and 5011 are tried first, then their children, then
// the child of 5004. Closed nodes are searched too; an unknown id gives null.
inline QTreeWidgetItem *NodeById(TFrm &F, int FolderId)
{
    QList<QTreeWidgetItem *> nodes;
    for (int i = 0; i < F.tvBooks->topLevelItemCount(); ++i)
        nodes << F.tvBooks->topLevelItem(i);
    for (int i = 0; i < nodes.size(); ++i) {
        // Every node in the tree has to carry a folder, as the result is used without a test.
        if (TFrm::NodeFolder(nodes[i])->FolderId() == FolderId)
            return nodes[i];
        for (int c = 0; c < nodes[i]->childCount(); ++c)
            nodes << nodes[i]->child(c);
    }
    return nullptr;
}

// Rows that stand for no entry are passed over; -1 when the entry is not in the list.
inline int RowOfEntry(TFrm &F, int EntryId)
{
    for (int r = 0; r < F.ItemCount(); ++r)
        if (F.ItemEntry(r) && F.ItemEntry(r)->EntryId() == EntryId)
            return r;
    return -1;
}

// Gives the texts in the model's row order. The cast relies on the list showing a
// QStandardItemModel directly, with no proxy between, and on an item in each cell of the column.
inline QStringList Column(TFrm &F, int Column)
{
    QStringList texts;
    auto *model = static_cast<QStandardItemModel *>(F.lvItems->model());
    for (int r = 0; r < model->rowCount(); ++r)
        texts << model->item(r, Column)->text();
    return texts;
}

inline void SelectRow(TFrm &F, int Row)
{
    // The list takes the focus first, so that keys sent afterwards act on the selected row.
    F.lvItems->setFocus();
    F.lvItems->selectionModel()->setCurrentIndex(F.lvItems->model()->index(Row, 0),
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Disabled actions are included; only separators and hidden actions are left out.
inline QStringList ShownMenu(QMenu *Menu)
{
    QStringList shown;
    for (QAction *a : Menu->actions())
        if (!a->isSeparator() && a->isVisible())
            shown << a->text();
    return shown;
}


// The Admin test bed with the company books and the window's opening.
class TPhonebookBed : public TWindowTestBed<TFrm>
{
public:
    TPhonebookBed() : TWindowTestBed<TFrm>(QStringLiteral("actPhonebookAdmin")) {}
    // The pair "own" and "phoneBookGlobal" becomes one row for the user admin. StartSystem seeds
    // before it calls Start, so the rows exist when the login takes place.
    void Seed(const QList<TRightRow> &Rights, const QStringList &Areas = {})
    {
        for (const TRightRow &r : Rights)
            Host().Exec(QStringLiteral("INSERT INTO appsrv_user_function (agent_name, right_name, "
                                       "right_gui_description, object_class_name, "
                                       "object_class_gui_description) VALUES ('admin', '%1', '%1', '%2', "
                                       "'%2')")
                            .arg(QString::fromLatin1(r.Right), QString::fromLatin1(r.Function)));
        // The rows are selected from orgarea, so a name not found there adds nothing and raises no
        // error.
        for (const QString &a : Areas)
            Host().Exec(QStringLiteral("INSERT INTO appsrv_user_area (agent_name, orgarea_name, "
                                       "org_gui_description, subarea_name, subarea_gui_description) "
                                       "SELECT 'admin', orgarea_name, gui_description, '', '' FROM orgarea "
                                       "WHERE orgarea_name = '%1'")
                            .arg(a));
    }
    void SeedCompany()
    {
        // The statements run in the order of the table: books, then folders, then entries. They
        // are read as UTF-8 because of names such as Åberg.
        for (const char *sql : CompanySeed)
            Host().Exec(QString::fromUtf8(sql));
    }
    // Logged in with "own" on the system books, the company books seeded.
    bool StartSystem()
    {
        Seed({{"own", "phoneBookGlobal"}});
        SeedCompany();
        return Start();
    }
    // The window opened from the main window's action, the front window with the keyboard.
    bool Open(const std::function<void(TFrm &)> &Inside)
    {
        return InWindow([&](TFrm &F) {
            F.activateWindow();
            QApplication::setActiveWindow(&F);
            // Waits up to five seconds for the window to become active. If it does not, QVERIFY
            // leaves the lambda and Inside is not run.
            QVERIFY(QTest::qWaitFor([&F] { return QApplication::activeWindow() == &F; }, 5000));
            Inside(F);
        });
    }
    int Calls(const char *Name) const { return Servers->Host().CallCount(QString::fromLatin1(Name)); }
};

inline void Select(TFrm &F, int FolderId)
{
    QTreeWidgetItem *node = NodeById(F, FolderId);
    // A missing folder fails with its id as the message and returns, so the current item is not
    // set to null.
    QVERIFY2(node, qPrintable(QString::number(FolderId)));
    F.tvBooks->setCurrentItem(node);
}

inline void Key(QWidget *W, Qt::Key K, Qt::KeyboardModifiers M = Qt::NoModifier)
{
    // Focus comes first because the window's key handling may depend on which widget holds it.
    W->setFocus();
    QTest::keyClick(W, K, M);
}

// The boxes shown since the last call are these.
inline void Shown(const QStringList &Expected)
{
    // A mismatch returns here, before the reset, so the texts are then still there at the next
    // call. After a match the record starts empty again.
    QCOMPARE(MessageBoxHook::ShownTexts(), Expected);
    MessageBoxHook::Reset();
    MessageBoxHook::Activate();
}

} // namespace pbtest
