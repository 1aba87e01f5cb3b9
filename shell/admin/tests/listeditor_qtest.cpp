// The list-editor binding on a small roles form inside Admin, logged in against the three test
// servers: adding from the blank row, a value the rule refuses, deleting a new and a stored role, an
// Apply the server refuses in part, a reload that keeps the cursor, and the close question.
#include "shell/kit/listeditor.h"

#include "adminstart_helper.h"
#include "base/gui/messagedialogs.h"
#include "model/accessfunc.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"
#include "testserver/fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QHash>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

namespace {

// The roles as an editor of this program would show them: the number, the name (typed, checked by the
// role's own rule), a new role from the blank row, the predefined roles not deletable.
class TRoleTestForm : public TStandardForm
{
public:
    TRoleTestForm() : TStandardForm(nullptr)
    {
        auto *layout = new QVBoxLayout(pnlMain);
        Grid = new TRQGridFrame(pnlMain);
        layout->addWidget(Grid);
        Binding = new TListEditor(Grid);
        Binding->CreateObject = [] { return TRole::CreateNew(QString()); };
        Binding->CanDelete = [](const TRQObject &Obj) {
            return !static_cast<const TRole &>(Obj).IsPredefined();
        };
        // A drop-down whose first two items read alike: the item's data is the kind kept.
        Kind = new QComboBox(Grid);
        Kind->addItem(QStringLiteral("Same"), QStringLiteral("a"));
        Kind->addItem(QStringLiteral("Same"), QStringLiteral("b"));
        Kind->addItem(QStringLiteral("Other"), QStringLiteral("c"));
        Kind->hide();
        TEditorColumn kind;
        kind.Caption = QStringLiteral("Kind");
        kind.Editor = Kind;
        kind.Text = [this](const TRQObject &o) {
            return Kinds.value(&o).isEmpty() ? QString() : Kind->itemText(Kind->findData(Kinds.value(&o)));
        };
        kind.Write = [this](TRQObject &o, const QString &v) { Kinds[&o] = v; };
        kind.WriteItem = [this](TRQObject &o, const QVariant &Item) { Kinds[&o] = Item.toString(); };
        Binding->SetColumns(
            {ReadOnlyColumn(QStringLiteral("Number"), [](const TRQObject &o) { return o.DBName(); }),
             GuiNameColumn(QStringLiteral("Role")), kind});
        Reload();
        resize(500, 400);
    }
    ~TRoleTestForm() override
    {
        Grid->HideEditor();
        Grid->Clear();
        TRQObjectList::FreeAll(List);
    }
    // The roles read again; the old objects go.
    void Reload()
    {
        TRoleList *old = List;
        List = TRoleList::CreateFromDB(nullptr);
        List->SetSorted(false);
        Binding->SetList(List);
        Binding->Fill();
        TRQObjectList::FreeAll(old);
    }
    void done(int Result) override
    {
        if (!Binding->CanClose())
            return;
        TStandardForm::done(Result);
    }
    int RowOfName(const QString &Name) const
    {
        for (int r = 1; r < Grid->RowCount(); ++r)
            if (Grid->Cells(1, r) == Name)
                return r;
        return -1;
    }
    int BlankRow() const { return Grid->RowCount() - 1; }

    TRQGridFrame *Grid;
    TListEditor *Binding;
    TRoleList *List = nullptr;
    QComboBox *Kind;
    QHash<const TRQObject *, QString> Kinds;
};

// Types into a cell's editor and leaves it as the user does (the focus goes elsewhere).
void Type(TRQGridFrame *Grid, int Col, int Row, const QString &Text)
{
    Grid->Edit(Col, Row);
    auto *edit = qobject_cast<QLineEdit *>(Grid->CurrentEditor());
    QVERIFY(edit);
    edit->setText(Text);
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &out);
}

} // namespace

class TListEditorTest : public QObject
{
    Q_OBJECT

    QTemporaryDir FDir;
    std::unique_ptr<TQuorTestServers> FServers;
    std::unique_ptr<TMainFrm> FMain;

    QStringList ServerRoles()
    {
        QStringList names;
        for (const QVariantList &r :
             FServers->Host().Query(QStringLiteral("SELECT gui_description FROM role ORDER BY role_id")))
            names << r.value(0).toString();
        return names;
    }

private slots:
    void initTestCase()
    {
        qputenv("QUOR_USER_HIVE", FDir.filePath(QStringLiteral("user.json")).toLocal8Bit());
        qputenv("QUOR_MACHINE_HIVE", FDir.filePath(QStringLiteral("machine.json")).toLocal8Bit());
    }
    void init()
    {
        MessageBoxHook::Activate();
        FServers = std::make_unique<TQuorTestServers>();
        FServers->AddUser(TestAdmin());
        QString error;
        QVERIFY2(FServers->LoadDemoData(&error), qPrintable(error));
        QVERIFY(FServers->Start());
        FServers->ConfigureConnection();
        FMain = StartTestMainFrm(*FServers, [] {});
        QVERIFY2(FMain->Started(), qPrintable(MessageBoxHook::ShownTexts().join(QLatin1Char('|'))));
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
    }
    void cleanup()
    {
        FMain.reset();
        FServers.reset();
        MessageBoxHook::Reset();
    }

    void AddFromBlankRow()
    {
        TRoleTestForm form;
        form.show();
        const QStringList before = ServerRoles();
        const int rows = form.Grid->RowCount();
        const int blank = form.BlankRow();
        QVERIFY(!form.Grid->RQObjects(blank));
        Type(form.Grid, 1, blank, QStringLiteral("Night shift"));
        // The typed row holds a new role, in the list too, and a new blank row follows.
        TRQObject *role = form.Grid->RQObjects(blank);
        QVERIFY(role);
        QVERIFY(role->IsNew());
        QCOMPARE(role->GuiName(), QStringLiteral("Night shift"));
        QVERIFY(form.List->Contains(role));
        QCOMPARE(form.Grid->RowCount(), rows + 1);
        QVERIFY(!form.Grid->RQObjects(form.BlankRow()));
        QVERIFY(form.Binding->Modified());
        QCOMPARE(ServerRoles(), before);
        QVERIFY(form.Binding->Apply());
        QCOMPARE(ServerRoles(), before + QStringList{QStringLiteral("Night shift")});
        // The server's number shows.
        QVERIFY(!form.Grid->Cells(0, form.RowOfName(QStringLiteral("Night shift"))).isEmpty());
        QVERIFY(MessageBoxHook::ShownTexts().isEmpty());
    }

    // Two items of one text in a drop-down: the one chosen is kept, by its data, each time another is
    // chosen (the text alone never changes).
    void EqualItemTextsStayApart()
    {
        TRoleTestForm form;
        form.show();
        const int row = 1;
        const TRQObject *role = form.Grid->RQObjects(row);
        QVERIFY(role);
        for (const QString &key : {QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}) {
            form.Grid->GoToCell(2, row);
            form.Grid->Edit(2, row);
            QCOMPARE(form.Grid->CurrentEditor(), static_cast<QWidget *>(form.Kind));
            form.Kind->setCurrentIndex(form.Kind->findData(key));
            form.Grid->CommitEditor();
            QCOMPARE(form.Kinds.value(role), key);
            QCOMPARE(form.Grid->Cells(2, row), QStringLiteral("Same"));
        }
    }

    // Insert on a row opens an empty row at once where it was asked, before that row, the blank row still
    // last; Escape takes it away again; the object a first value typed there makes stands in it.
    void InsertPlacesTheNewRowWhereAsked()
    {
        TRoleTestForm form;
        form.show();
        const int rows = form.Grid->RowCount();
        const TRQObject *first = form.Grid->RQObjects(1);
        QVERIFY(first);
        form.Grid->GoToCell(1, 1);
        form.Grid->StdAddAction(form.Grid->ProposeAdd());
        QCOMPARE(form.Grid->Row(), 1);
        QCOMPARE(form.Grid->RowCount(), rows + 1);
        QVERIFY(!form.Grid->RQObjects(1));
        QCOMPARE(form.Grid->RQObjects(2), first);
        QVERIFY(form.Grid->CurrentEditor());
        QTest::keyClick(form.Grid->CurrentEditor(), Qt::Key_Escape);
        QCOMPARE(form.Grid->RowCount(), rows);
        QCOMPARE(form.Grid->RQObjects(1), first);
        QVERIFY(!form.Grid->CurrentEditor());
        form.Grid->StdAddAction(form.Grid->ProposeAdd());
        QCOMPARE(form.Grid->Row(), 1);
        auto *edit = qobject_cast<QLineEdit *>(form.Grid->CurrentEditor());
        QVERIFY(edit);
        edit->setText(QStringLiteral("Early shift"));
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(edit, &out);
        QCOMPARE(form.RowOfName(QStringLiteral("Early shift")), 1);
        QCOMPARE(form.Grid->RQObjects(2), first);
        QCOMPARE(form.Grid->RowCount(), rows + 1);
        QVERIFY(!form.Grid->RQObjects(form.BlankRow()));
        QVERIFY(form.Grid->Cells(1, form.BlankRow()).isEmpty());
    }

    void RefusedValue_data()
    {
        QTest::addColumn<bool>("reopen");
        QTest::newRow("OK reopens the editor") << true;
        QTest::newRow("Cancel restores the old value") << false;
    }
    void RefusedValue()
    {
        QFETCH(bool, reopen);
        TRoleTestForm form;
        form.show();
        const int row = form.RowOfName(QStringLiteral("Agent"));
        QVERIFY(row > 0);
        TRQObject *role = form.Grid->RQObjects(row);
        const QString bad = QStringLiteral("Agent\u65E5");
        MessageBoxHook::SetNextAnswers({reopen ? QMessageBox::Ok : QMessageBox::Cancel});
        Type(form.Grid, 1, row, bad);
        // The role's own rule refused it: the message, and the role kept its name.
        QCOMPARE(MessageBoxHook::Shown().size(), 1);
        QCOMPARE(MessageBoxHook::Shown().first().Icon, QMessageBox::Warning);
        QVERIFY(!MessageBoxHook::Shown().first().Text.isEmpty());
        QCOMPARE(role->GuiName(), QStringLiteral("Agent"));
        QVERIFY(role->IsSaved());
        QCOMPARE(form.Grid->Cells(1, row), QStringLiteral("Agent"));
        QCoreApplication::processEvents();
        if (reopen) {
            // The editor is open again on the typed value; Escape gives it up.
            auto *edit = qobject_cast<QLineEdit *>(form.Grid->CurrentEditor());
            QVERIFY(edit);
            QVERIFY(edit->isVisible());
            QCOMPARE(edit->text(), bad);
            QCOMPARE(form.Grid->Row(), row);
            QTest::keyClick(edit, Qt::Key_Escape);
            QCOMPARE(form.Grid->Cells(1, row), QStringLiteral("Agent"));
        } else {
            QVERIFY(!form.Grid->CurrentEditor());
        }
        QVERIFY(!form.Binding->Modified());
    }

    void DeleteNewAndStored()
    {
        // The stored role deleted below is given to no user (the server refuses one that is).
        FServers->Host().Exec(
            "DELETE FROM agent_role WHERE role_id IN (SELECT role_id FROM role WHERE gui_description = 'Agent')");
        TRoleTestForm form;
        form.show();
        Type(form.Grid, 1, form.BlankRow(), QStringLiteral("Temporary"));
        TRQObject *fresh = form.Grid->RQObjects(form.RowOfName(QStringLiteral("Temporary")));
        QVERIFY(fresh);
        const int rows = form.Grid->RowCount();
        const int roles = form.List->Count();
        QStringList remaining = ServerRoles();
        remaining.removeAll(QStringLiteral("Agent"));
        const int mark = FServers->Gateway().RequestCount();
        // The new role: Delete asks first, then the role leaves the grid and the list.
        form.Grid->SelectRow(form.RowOfName(QStringLiteral("Temporary")));
        QCOMPARE(form.Grid->ProposeDelete(false, false), daDelete);
        form.Grid->StdDel();
        QCOMPARE(form.Grid->RowCount(), rows - 1);
        QCOMPARE(form.RowOfName(QStringLiteral("Temporary")), -1);
        QCOMPARE(form.List->Count(), roles - 1);
        // A predefined role is not offered; a stored one is marked and stays shown.
        form.Grid->SelectRow(form.RowOfName(QStringLiteral("Supervisor")));
        QCOMPARE(form.Grid->ProposeDelete(false, false), daNone);
        const int agentRow = form.RowOfName(QStringLiteral("Agent"));
        form.Grid->SelectRow(agentRow);
        QCOMPARE(form.Grid->ProposeDelete(false, false), daMark);
        form.Grid->StdDel();
        TRQObject *agent = form.Grid->RQObjects(agentRow);
        QVERIFY(agent && agent->IsDeleted());
        QCOMPARE(FServers->Gateway().RequestCount(), mark);
        QVERIFY(ServerRoles().contains(QStringLiteral("Agent")));
        // Apply deletes the stored one; the new one never reached the server.
        QVERIFY(form.Binding->Apply());
        QCOMPARE(ServerRoles(), remaining);
        QCOMPARE(form.RowOfName(QStringLiteral("Agent")), -1);
        QCOMPARE(form.List->Count(), roles - 2);
        QVERIFY(!form.Binding->Modified());
    }

    void ApplyWithOneRefused()
    {
        TRoleTestForm form;
        form.show();
        Type(form.Grid, 1, form.BlankRow(), QStringLiteral("Alpha"));
        Type(form.Grid, 1, form.BlankRow(), QStringLiteral("Supervisor"));
        const int dupRow = form.Grid->RowCount() - 2;
        TRQObject *dup = form.Grid->RQObjects(dupRow);
        QVERIFY(dup && dup->IsNew());
        // A row whose name the rule refuses stops Apply before anything is sent: message, cursor there.
        // (Add makes no object of its own; a new row whose name went empty by other means is one.)
        form.Grid->StdAddAction(aaAdd);
        QCOMPARE(form.Grid->RowCount() - 2, dupRow);
        Type(form.Grid, 1, form.BlankRow(), QStringLiteral("Gamma"));
        const int emptyRow = form.Grid->RowCount() - 2;
        QVERIFY(form.Grid->RQObjects(emptyRow));
        form.Grid->RQObjects(emptyRow)->SetGuiName(QString());
        form.Binding->RefreshRow(emptyRow);
        const int mark = FServers->Gateway().RequestCount();
        QVERIFY(!form.Binding->Apply());
        QCOMPARE(FServers->Gateway().RequestCount(), mark);
        QCOMPARE(MessageBoxHook::Shown().size(), 1);
        QCOMPARE(form.Grid->Row(), emptyRow);
        QCOMPARE(form.Grid->Col(), 1);
        form.Grid->HideEditor();
        form.Grid->SelectRow(emptyRow);
        form.Grid->StdDel();
        MessageBoxHook::Reset();
        MessageBoxHook::Activate();
        // The server refuses the second name: it stays new with the error shown, the first is saved.
        QVERIFY(!form.Binding->Apply());
        QVERIFY(ServerRoles().contains(QStringLiteral("Alpha")));
        QCOMPARE(ServerRoles().count(QStringLiteral("Supervisor")), 1);
        QVERIFY(dup->IsNew());
        QVERIFY(!form.Grid->RQObjects(form.RowOfName(QStringLiteral("Alpha")))->IsNew());
        QCOMPARE(MessageBoxHook::Shown().size(), 1);
        QCOMPARE(MessageBoxHook::Shown().first().Icon, QMessageBox::Critical);
        QVERIFY2(MessageBoxHook::Shown().first().Text.startsWith(
                     QStringLiteral("Failed to create \"Supervisor\" on row")),
                 qPrintable(MessageBoxHook::Shown().first().Text));
        QCOMPARE(form.Grid->RQObject(), dup);
        QVERIFY(form.Binding->Modified());
    }

    void ReloadKeepsCursorByKeyName()
    {
        TRoleTestForm form;
        form.show();
        const int before = form.RowOfName(QStringLiteral("Supervisor"));
        form.Grid->SelectRow(before);
        const QString key = form.Grid->RQObject()->DBName();
        // Another administrator's role comes before it: the rows shift, the objects are read anew.
        FServers->Host().Exec(
            QStringLiteral("INSERT INTO role (role_id, gui_description) VALUES (0, 'Auditor')"));
        form.Reload();
        QVERIFY(form.RowOfName(QStringLiteral("Supervisor")) > before);
        QVERIFY(form.Grid->RQObject());
        QCOMPARE(form.Grid->RQObject()->DBName(), key);
        QCOMPARE(form.Grid->Cells(1, form.Grid->Row()), QStringLiteral("Supervisor"));
    }

    void CloseQuestion_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("Yes saves") << int(QMessageBox::Yes) << true << QStringLiteral("Agents");
        QTest::newRow("No discards") << int(QMessageBox::No) << true << QStringLiteral("Agent");
        QTest::newRow("Cancel stays") << int(QMessageBox::Cancel) << false << QStringLiteral("Agent");
    }
    void CloseQuestion()
    {
        QFETCH(int, answer);
        QFETCH(bool, closed);
        QFETCH(QString, stored);
        TRoleTestForm form;
        form.show();
        // Nothing changed: no question.
        form.reject();
        QVERIFY(!form.isVisible());
        QVERIFY(MessageBoxHook::Shown().isEmpty());
        form.show();
        Type(form.Grid, 1, form.RowOfName(QStringLiteral("Agent")), QStringLiteral("Agents"));
        MessageBoxHook::SetNextAnswers({QMessageBox::StandardButton(answer)});
        form.reject();
        QCOMPARE(MessageBoxHook::ShownTexts(), QStringList{QStringLiteral("Do you want to save changes?")});
        QCOMPARE(form.isVisible(), !closed);
        QCOMPARE(ServerRoles().value(2), stored);
        QCOMPARE(form.Binding->Modified(), answer != QMessageBox::Yes);
    }
};

QTEST_MAIN(TListEditorTest)
#include "listeditor_qtest.moc"
