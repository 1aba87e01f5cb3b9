// The address-book window's export of a book or folder with its subfolders.
#include "phonebookadminfrm.h"

#include "phonebook/gui/phonebookadminparts.h"
#include "phonebook/gui/phonebookentryfrm.h"
#include "phonebook/gui/phonebookmarks.h"
#include "phonebook/gui/phonebooknamefrm.h"
#include "phonebook/gui/phonebooksearchfrm.h"

#include "base/exceptions.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "model/orgarea.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/standardform.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCollator>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QSplitter>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTabWidget>
#include <QToolButton>
#include <QToolTip>
#include <QTreeView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

using namespace PhonebookAdmin;

// ---- Export --------------------------------------------------------------------------------------------

QString TPhonebookAdminFrm::ScopeHeader() const
{
    // Each case returns its own header except pbUser, which breaks out to the return after the
    // switch. Only the organisation-area header names an area, taken from the text the combo box
    // shows at that moment.
    switch (SelectedScope()) {
    case pbSystem:
        return PbTr("System global");
    case pbOrgArea:
        return PbTr("Organisation area") + QStringLiteral(": ") + cbOrgAreas->currentText();
    case pbUser:
        break;
    }
    return PbTr("Personal") + QStringLiteral(": ") + PhonebookActiveUser();
}

// Works by recursion over the model objects, not over the tree widget, so the folders must already
// be loaded; Export sees to that. A subfolder adds its name to the path: in "Office", the folder
// "Sales" gives its entries the path "Office\Sales". Rows only grows, and false means stop the
// whole export, so each level passes it up at once.
bool TPhonebookAdminFrm::ExportFolder(TRQPhonebookFolder *Folder, const QString &Path,
                                      QList<QStringList> &Rows)
{
    for (TRQObject *o : Folder->Items()) {
        if (auto *sub = dynamic_cast<TRQPhonebookFolder *>(o)) {
            if (!ExportFolder(sub, Path + QLatin1Char('\\') + sub->GuiName(), Rows))
                return false;
            continue;
        }
        // An object that is neither a folder nor an entry is left out without a message.
        auto *entry = dynamic_cast<TRQPhonebookEntry *>(o);
        if (!entry)
            continue;
        // The details are loaded before the texts and the photo are read below. A failure is
        // reported here, so callers that get false stay silent.
        try {
            entry->LoadDetails();
        } catch (const std::exception &e) {
            ShowMessage(PbFmt("Could not open entry information because: %s", {ErrorText(e)}));
            return false;
        }
        const TPhonebookEntryTexts &t = entry->Texts();
        const std::optional<QByteArray> &photo = entry->jpegPhoto();
        // The order of these 22 cells must match the column count and the captions set in Export,
        // position by position: the street, for example, is cell 17 and stands under "Address". An
        // entry without a photo gets "0" in the last cell.
        Rows << QStringList{Path,
                            t.givenName,
                            t.sn,
                            t.uid,
                            t.telephoneNumber,
                            t.exchange,
                            t.mobile,
                            t.homePhone,
                            t.pager,
                            t.facsimilePhoneNumber,
                            t.mail,
                            entry->GetCommonName(),
                            t.title,
                            t.notes,
                            t.o,
                            t.ou,
                            t.street,
                            t.postOfficeBox,
                            t.postalCode,
                            t.postalAddress,
                            t.c,
                            QString::number(photo ? photo->size() : 0)};
    }
    return true;
}

// Runs in two passes: first every folder below the target is read through its tree node, then
// ExportFolder collects the rows from the loaded objects. Nothing is written unless both passes
// succeed, so a folder that cannot be read yields no partial export.
void TPhonebookAdminFrm::Export()
{
    QTreeWidgetItem *node = TargetNode();
    // ExpandNode can free nodes when it finds a folder gone, so the node is tested again after the
    // call.
    if (!node || !ExpandNode(node) || !IsLive(node))
        return;
    // Every folder below, depth first in tree order.
    std::function<bool(QTreeWidgetItem *)> load = [&](QTreeWidgetItem *Parent) {
        // The children are copied first, because expanding one of them may change the parent's
        // child list while it is being walked.
        QList<QTreeWidgetItem *> children;
        for (int i = 0; i < Parent->childCount(); ++i)
            children << Parent->child(i);
        for (QTreeWidgetItem *child : children) {
            // The order of the tests matters: reading an earlier sibling may have freed this
            // child, and so may its own expansion. The recursion goes on only with a node that is
            // still live.
            if (!IsLive(child) || !ExpandNode(child) || !IsLive(child) || !load(child))
                return false;
        }
        return true;
    };
    if (!load(node) || !IsLive(node)) {
        ShowMessage(PbFmt("It is not possible to view all the entries in the folder."));
        return;
    }
    QStringList path;
    // Climbs from the node to its book and puts each name in front, so "Sales" becomes "Office",
    // "Sales" and is joined as "Office\Sales".
    for (QTreeWidgetItem *up = node; up; up = up->parent())
        path.prepend(NodeFolder(up)->GuiName());
    QList<QStringList> rows;
    if (!ExportFolder(NodeFolder(node), path.join(QLatin1Char('\\')), rows))
        return;
    // The rows in a grid frame of their own that is never shown, freed whatever the export's outcome.
    auto grid = std::make_unique<TRQGridFrame>(this);
    // The grid has this window as its Qt parent as well as the unique_ptr. When the pointer
    // deletes it, Qt takes it off the parent's child list, so it is not deleted twice.
    grid->hide();
    grid->SetColCount(22);
    grid->SetCaptions({PbTr("Path"),         PbTr("First name"), PbTr("Surname"),
                       PbTr("Username"),     PbTr("Work"),       PbTr("Exchange"),
                       PbTr("Mobile"),       PbTr("Home"),       PbTr("Pager"),
                       PbTr("Fax"),          PbTr("Email"),      PbTr("Common Name"),
                       PbTr("Title"),        PbTr("Notes"),      PbTr("Company/Organisation"),
                       PbTr("Department"),   PbTr("Address"),    PbTr("PO Box"),
                       PbTr("Postal code"),  PbTr("Town"),       PbTr("Country"),
                       PbTr("Picture bytes")});
    for (const QStringList &row : rows)
        grid->AddRow(nullptr, row);
    const QString name = NoHotKey(PbTr("&Address book"));
    grid->SetExportFileName(name);
    // A failed export ends as a message and does not leave this method.
    try {
        grid->FileExport(name, {ScopeHeader()});
    } catch (const std::exception &e) {
        ShowMessage(ErrorText(e));
    }
}
