/*
 * Shows the session's organisation areas in an editable grid and writes new, changed and deleted
 * ones to the server. The constructor reloads the areas, loads their settings in one batch and
 * describes the columns to a TListEditor, whose callbacks read and write the area objects
 * directly. Edits therefore reach the session's shared list at once, before anything is saved.
 * UpdateButtons rechecks the settings after a change, and SaveChanges writes the pending areas
 * first and the deletions after them. On closing, done empties the grid, frees the settings lists
 * and reloads the areas if something was left unsaved, in that order.
 */
#include "orgareafrm.h"

#include "base/batchcall.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "gridlayout.h"
#include "model/areaprops.h"
#include "model/modelsession.h"
#include "model/orgarea.h"
#include "shell/core/modalresult.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

namespace {

const QString kOrgAreaNewName = QStringLiteral("Organisation area");
const QString kOrgAreaSecretMask = QStringLiteral("*******");

// The cast is not checked at run time, so it may only be given objects that really are areas. Null
// stays null, which AreaOfRow relies on for rows without an object.
TOrgArea *OrgAreaOf(TRQObject *Obj)
{
    return static_cast<TOrgArea *>(Obj);
}
const TOrgArea *OrgAreaOf(const TRQObject &Obj)
{
    return static_cast<const TOrgArea *>(&Obj);
}

// A line edit of at most MaxLength characters whose typing keeps only Chars (CaseMode as FilterChars).
QLineEdit *OrgAreaEdit(QWidget *Parent, const QString &Name, int MaxLength, const TCharSet *Chars,
                       int CaseMode = 0)
{
    auto *edit = new QLineEdit(Parent);
    edit->setObjectName(Name);
    edit->setMaxLength(MaxLength);
    edit->hide();
    // Without Chars the typing is not filtered, as for the API key and the secret. The edit is
    // also the context of the connection, so the handler ends with it.
    if (Chars)
        QObject::connect(edit, &QLineEdit::textEdited, edit, [edit, Chars, CaseMode] {
            FilterEditText(*Chars, edit, 0, CaseMode, true, CodePageDefault);
        });
    return edit;
}

// A type of its own, by which GetFormData and SetFormData recognise this window's layout data.
class TOrgAreaFormData : public TGridsFormData
{
};

} // namespace

// FAreas points at the session's own list, not at a copy, so what is added or removed here changes
// the session too. FElevated is read once and decides which settings columns exist and which can
// be edited.
TOrgAreaFrm::TOrgAreaFrm(QWidget *Owner, bool Multitenant)
    : TStandardForm(Owner), FAreas(&CurrentUser()->Areas()), FElevated(CurrentUser()->HasElevatedAccess())
{
    setObjectName(QStringLiteral("OrgAreaFrm"));
    setWindowTitle(QStringLiteral("Organisation areas"));
    // Minus one marks a kind of column that this window does not show; the add helper below enters
    // the real positions.
    FColumns.fill(-1);

    // The areas as the server has them now, then their settings in one batch.
    CurrentUser()->ReloadAreas();
    {
        // The settings lists are built on the areas just reloaded and share one batch, so their
        // values are there only after Execute. The checks for existing values below must therefore
        // follow this block.
        std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
        FADSyncList = std::make_unique<TADSyncList>(*FAreas, batch.get());
        FURLList = std::make_unique<TURLOverrideList>(*FAreas, batch.get());
        if (FElevated)
            FVideoList = std::make_unique<TOTokOverrideList>(*FAreas, batch.get());
        if (batch)
            batch->Execute(bmBatch, true);
    }
    // Without elevated access a settings column appears only when at least one area has a value
    // for it, so no empty read-only column is shown.
    bool anyADSync = false, anyURL = false;
    for (TRQObject *o : *FAreas) {
        anyADSync = anyADSync || OrgAreaOf(o)->ADSyncItem();
        anyURL = anyURL || OrgAreaOf(o)->URLOverride();
    }

    auto *layout = new QVBoxLayout(pnlMain);
    Grid = new TRQGridFrame(pnlMain);
    Grid->setObjectName(QStringLiteral("rqgOrgArea"));
    layout->addWidget(Grid, 1);
    auto *buttons = new QHBoxLayout;
    btnDuplicate = new QPushButton(QStringLiteral("Copy"), pnlMain);
    btnDuplicate->setObjectName(QStringLiteral("btnDuplicate"));
    imgWarning = NewHiddenChangesWarning(pnlMain);
    btnApply = new QPushButton(QStringLiteral("&Apply"), pnlMain);
    btnApply->setObjectName(QStringLiteral("btnApply"));
    buttons->addWidget(btnDuplicate);
    buttons->addStretch(1);
    buttons->addWidget(imgWarning);
    buttons->addWidget(btnApply);
    layout->addLayout(buttons);

    Binding = new TListEditor(Grid);
    Binding->CreateObject = [this] { return CreateArea(); };
    // The area leaves the session's list before it is deleted, so that the list does not keep a
    // pointer to a freed object.
    Binding->FreeObject = [](TRQObject *Obj) {
        CurrentUser()->RemoveArea(OrgAreaOf(Obj));
        delete Obj;
    };

    std::vector<TEditorColumn> columns;
    // Notes the position of each kind as it is added, because optional columns shift those behind
    // them. With elevated access the API key is column 4 when the URL column is there and column 3
    // when it is not.
    auto add = [&](TOrgAreaCol Kind, TEditorColumn Column) {
        FColumns.at(std::size_t(Kind)) = int(columns.size());
        columns.push_back(std::move(Column));
    };

    TEditorColumn shortName = DBNameColumn(QStringLiteral("Short name"));
    shortName.Required = true;
    shortName.Editor = OrgAreaEdit(Grid, QStringLiteral("edtDBName"), 3, &KeyNameChars());
    shortName.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
        if (!Obj.CheckDBName(Value, Err))
            return false;
        // The area being edited is skipped, or its own unchanged short name would count as a
        // duplicate. The comparison is exact, including case.
        for (TRQObject *o : *FAreas)
            if (o != &Obj && o->DBName() == Value) {
                Err = QStringLiteral("The short name already exists.");
                return false;
            }
        return true;
    };
    add(oacShortName, shortName);

    TEditorColumn name = GuiNameColumn(QStringLiteral("Organisation area"));
    name.Required = true;
    name.Editor = OrgAreaEdit(Grid, QStringLiteral("edtName"), 30, &DisplayNameChars());
    name.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
        if (!Obj.CheckGuiName(Value, Err))
            return false;
        for (TRQObject *o : *FAreas)
            if (o != &Obj && o->GuiName() == Value) {
                Err = QStringLiteral("The name or short name is already in use in the database.");
                return false;
            }
        return true;
    };
    add(oacName, name);

    if (anyADSync || FElevated) {
        TEditorColumn c;
        c.Caption = QStringLiteral("Name of allowed AD import");
        c.Text = [](const TRQObject &Obj) {
            const TADSyncItem *item = OrgAreaOf(Obj)->ADSyncItem();
            return item ? item->Value() : QString();
        };
        if (FElevated) {
            c.Editor = OrgAreaEdit(Grid, QStringLiteral("edtADSyncName"), 80, &DisplayNameChars());
            c.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
                if (!TADSyncItem::ValidValue(Value, Err))
                    return false;
                // An empty name is not checked for duplicates, so several areas can be without
                // one. The area's own item is passed along to be told apart from those of other
                // areas.
                if (!Value.isEmpty() && FAreas->ADSyncNameInUse(Value, OrgAreaOf(Obj)->ADSyncItem())) {
                    Err = QStringLiteral("The name \"%1\" is already in use.").arg(Value);
                    return false;
                }
                return true;
            };
            // An existing item is changed in place, also to an empty value. A new one is made only
            // for text that is not empty, so leaving a blank cell creates nothing. The item must
            // be in the list before SetChildChanged, which asks the area for it.
            c.Write = [this](TRQObject &Obj, const QString &Value) {
                TOrgArea *area = OrgAreaOf(&Obj);
                if (TADSyncItem *item = area->ADSyncItem()) {
                    item->SetValue(Value);
                } else if (!Value.isEmpty()) {
                    FADSyncList->Add(new TADSyncItem(area, Value, true));
                    area->SetChildChanged(area->ADSyncItem());
                }
            };
        } else {
            c.Kind = eckReadOnly;
        }
        add(oacADSync, c);
    }

    // The column needs a multitenant server, and then either a value to show or the elevated
    // access to enter one.
    if (Multitenant && (anyURL || FElevated)) {
        TEditorColumn c;
        c.Caption = QStringLiteral("Company name in URL:s");
        c.Text = [](const TRQObject &Obj) {
            const TURLOverride *item = OrgAreaOf(Obj)->URLOverride();
            return item ? item->Value() : QString();
        };
        if (FElevated) {
            // Capitals are typed as small letters.
            static const TCharSet urlChars({{'0', '9'}, {'_', '_'}, {'a', 'z'}, {'A', 'Z'}});
            edtURLOverride = OrgAreaEdit(Grid, QStringLiteral("edtURLOverride"), 80, &urlChars, 2);
            c.Editor = edtURLOverride;
            c.Rule = [this](const TRQObject &Obj, const QString &Value, QString &Err) {
                if (!TURLOverride::ValidValue(Value, Err))
                    return false;
                if (!Value.isEmpty() && FAreas->URLCompanyNameInUse(Value, OrgAreaOf(Obj))) {
                    Err = QStringLiteral("Duplicate %1").arg(QStringLiteral("Company name in URL:s"));
                    return false;
                }
                return true;
            };
            // Works like the AD import column: change the item that is there, or create one for
            // the first text that is not empty.
            c.Write = [this](TRQObject &Obj, const QString &Value) {
                TOrgArea *area = OrgAreaOf(&Obj);
                if (TURLOverride *item = area->URLOverride()) {
                    item->SetValue(Value);
                } else if (!Value.isEmpty()) {
                    FURLList->Add(new TURLOverride(area, Value, true));
                    area->SetChildChanged(area->URLOverride());
                }
            };
        } else {
            c.Kind = eckReadOnly;
        }
        add(oacURL, c);
    }

    if (FElevated) {
        TEditorColumn key;
        key.Caption = QStringLiteral("API key");
        key.Editor = OrgAreaEdit(Grid, QStringLiteral("edtOTAPIKey"), 80, nullptr);
        key.Text = [](const TRQObject &Obj) {
            const TOTokOverride *item = OrgAreaOf(Obj)->OTokOverride();
            return item ? item->ApiKey() : QString();
        };
        // Key and secret share one TOTokOverride. Whichever is entered first creates it with the
        // other part empty, and the later one finds it and fills in its own part.
        key.Write = [this](TRQObject &Obj, const QString &Value) {
            TOrgArea *area = OrgAreaOf(&Obj);
            if (TOTokOverride *item = area->OTokOverride()) {
                item->SetApiKey(Value);
            } else if (!Value.isEmpty()) {
                FVideoList->Add(new TOTokOverride(area, Value, QString()));
                area->SetChildChanged(area->OTokOverride());
            }
        };
        add(oacApiKey, key);

        TEditorColumn secret;
        secret.Caption = QStringLiteral("Secret");
        edtOTSecret = OrgAreaEdit(Grid, QStringLiteral("edtOTSecret"), 80, nullptr);
        edtOTSecret->setEchoMode(QLineEdit::Password);
        secret.Editor = edtOTSecret;
        // The secret itself is never shown, only that there is one.
        secret.Text = [](const TRQObject &Obj) {
            return OrgAreaOf(Obj)->OTokOverride() ? kOrgAreaSecretMask : QString();
        };
        // The secret is kept only encrypted under the server's key: single-byte characters, no more than it holds.
        secret.Rule = [](const TRQObject &, const QString &Value, QString &Err) {
            // A refused secret gets no text of its own, so Err must not keep one from an earlier
            // check.
            Err.clear();
            return ModelSession().ServerKeyTakes(Value);
        };
        secret.Write = [this](TRQObject &Obj, const QString &Value) {
            // Getting the mask back means that the cell was opened but not changed. Writing it
            // would replace the stored secret with asterisks.
            if (Value == kOrgAreaSecretMask)
                return;
            TOrgArea *area = OrgAreaOf(&Obj);
            if (TOTokOverride *item = area->OTokOverride()) {
                item->SetSecret(Value);
            } else if (!Value.isEmpty()) {
                FVideoList->Add(new TOTokOverride(area, QString(), Value));
                area->SetChildChanged(area->OTokOverride());
            }
        };
        add(oacSecret, secret);
    }
    // Which column comes last depends on the optional ones, so the stretching is set after all of
    // them have been added.
    columns.back().Elastic = 1;
    Binding->SetColumns(columns);
    // The group spans two columns from the API key on, so the secret must stay directly behind it.
    if (FElevated)
        Grid->AddColumnGroup(QStringLiteral("OpenTok Adapter"), ColumnOf(oacApiKey), 2);

    // The blank row takes only a short name; a stored area's short name stays as it is.
    const TEditQueryEvent bindingQuery = Grid->OnEditQuery();
    Grid->SetOnEditQuery([this, bindingQuery](TRQGridFrame *Sender, int ACol, int ARow, bool &CanEdit) {
        // The binding's own handler was taken over before being replaced and still runs first. The
        // code after it can only narrow the answer, never allow what the binding refused.
        if (bindingQuery)
            bindingQuery(Sender, ACol, ARow, CanEdit);
        if (CanEdit && !AreaOfRow(ARow) && KindOf(ACol) != oacShortName)
            CanEdit = false;
    });
    Grid->OnCellHint = [this](TRQGridFrame *, int ACol, int ARow, TGridHintInfo &Info) {
        const QString hint = CellHint(ACol, ARow);
        if (!hint.isEmpty())
            Info.HintStr = Info.HintStr.isEmpty() ? hint : Info.HintStr + QLatin1Char('\n') + hint;
    };
    Grid->OnFilter = [this](TRQGridFrame *) { FilterChanged(); };
    Grid->SetOnDuplicate([this](TRQGridFrame *, int, bool Query, TAddAction &Action) {
        // Only a stored area can be copied, because the server finds the settings to copy by the
        // short name of the template. With Query set, the grid just wants to know whether copying
        // is possible.
        const TOrgArea *area = AreaOfRow(Grid->Row());
        if (!area || area->IsNew()) {
            Action = aaNone;
            return;
        }
        if (Query) {
            Action = aaAdd; // offered
            return;
        }
        GridDuplicate();
        Action = aaNone; // the copy's row is added already
    });

    Binding->SetList(FAreas);
    Binding->OnChanged = [this] { UpdateButtons(); };
    Binding->Fill(true);
    FitGridColumns(Grid);
    if (FElevated) {
        resize(width() + ScaleByDPI(200), height());
        Grid->SetColWidth(ColumnOf(oacSecret), ScaleByDPI(100));
    }
    Grid->SetButtonBar(gbmOpen);
    btnApply->setEnabled(false);

    connect(btnDuplicate, &QPushButton::clicked, this, [this] { GridDuplicate(); });
    connect(btnApply, &QPushButton::clicked, this, [this] {
        // Switched off while the save runs. SaveChanges returns early on an invalid cell without
        // updating the buttons, so the call after it is needed to switch Apply on again.
        btnApply->setEnabled(false);
        SaveChanges(false);
        UpdateButtons();
    });
    // The window closes only when SaveChanges returns true; otherwise the modal result goes back
    // to 0 and the user can correct the input.
    SetClickHandler(btnOK, [this] {
        if (!SaveChanges(true))
            SetModalResult(0);
    });
}

// The grid is emptied before the settings lists go, since its columns read and write through them.
// After done has run this only repeats it, with the list pointers already null.
TOrgAreaFrm::~TOrgAreaFrm()
{
    Grid->HideEditor();
    Grid->Clear();
    FreeProperties();
}

// The lists go in the reverse order of their creation. The Write callbacks use them without a
// check, so the editor must be hidden and the grid cleared before this is called.
void TOrgAreaFrm::FreeProperties()
{
    FVideoList.reset();
    FURLList.reset();
    FADSyncList.reset();
}

// Finds the kind for a grid column, the reverse of FColumns. The test for ACol >= 0 keeps a column
// of -1 from matching a kind that is not shown, as those are stored as -1. The result oacCount
// stands for no known kind.
TOrgAreaCol TOrgAreaFrm::KindOf(int ACol) const
{
    for (std::size_t k = 0; k < FColumns.size(); ++k)
        if (FColumns.at(k) == ACol && ACol >= 0)
            return TOrgAreaCol(k);
    return oacCount;
}

// Null for a row without an area, such as the blank row for a new one, so callers test the result
// before using it.
TOrgArea *TOrgAreaFrm::AreaOfRow(int ARow) const
{
    return OrgAreaOf(Grid->RQObjects(ARow));
}

// Counts up until the name is free: if "Organisation area" is taken, "Organisation area(1)" is
// tried, then "Organisation area(2)". Case is ignored here, which is stricter than the rule of the
// name column.
QString TOrgAreaFrm::UniqueGuiName(const QString &Base) const
{
    auto used = [this](const QString &Name) {
        for (TRQObject *o : *FAreas)
            if (o->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
                return true;
        return false;
    };
    QString name = Base;
    for (int i = 1; used(name); ++i)
        name = Base + QStringLiteral("(%1)").arg(i);
    return name;
}

// Only builds the area; entering it into the list and the grid is left to the caller. The short
// name starts empty, and as that column is required, it must be typed before the area can be
// saved.
TOrgArea *TOrgAreaFrm::CreateArea(const TOrgArea *Template)
{
    const QString base = Template ? Template->GuiName() + QStringLiteral("_Copy") : kOrgAreaNewName;
    auto *area = new TOrgArea(QString(), UniqueGuiName(base), true);
    area->SetAllSubAreas(true);
    if (Template)
        area->SetValue(Template->DBName()); // the server copies the template's settings
    return area;
}

// Copies the area of the current row, or returns null when the row has none or it is not stored
// yet. The copy goes into the session's list and then into the grid, and the cursor moves to the
// short name, which the user still has to enter.
TOrgArea *TOrgAreaFrm::GridDuplicate()
{
    auto *current = AreaOfRow(Grid->Row());
    if (!current || current->IsNew())
        return nullptr;
    TOrgArea *copy = CreateArea(current);
    FAreas->Add(copy);
    const int row = Binding->AddObject(copy);
    Grid->SelectCell(ColumnOf(oacShortName), row);
    UpdateButtons();
    return copy;
}

// Returns 0 for a good cell, 1 for an invalid value and 3 for a duplicate. Only the AD import and
// URL columns are checked here; the other columns are left to the rules of the binding. A deleted
// area counts as good, so a bad value does not stand in the way of deleting it.
int TOrgAreaFrm::ValidateCell(int ACol, int ARow) const
{
    const TOrgArea *area = AreaOfRow(ARow);
    if (!area || area->IsDeleted())
        return 0;
    switch (KindOf(ACol)) {
    case oacADSync:
        if (const TADSyncItem *item = area->ADSyncItem()) {
            if (!TADSyncItem::ValidValue(item->Value()))
                return 1;
            if (FAreas->ADSyncNameInUse(item))
                return 3;
        }
        return 0;
    case oacURL:
        if (const TURLOverride *item = area->URLOverride()) {
            if (!TURLOverride::ValidValue(item->Value()))
                return 1;
            if (FAreas->URLCompanyNameInUse(item))
                return 3;
        }
        return 0;
    default:
        return 0;
    }
}

QString TOrgAreaFrm::CellHint(int ACol, int ARow) const
{
    switch (ValidateCell(ACol, ARow)) {
    case 1:
        // Row 0 holds the captions, so the hint names its column, as in "Duplicate Company name in
        // URL:s".
        return QStringLiteral("Invalid value for %1").arg(Grid->Cells(ACol, 0));
    case 3:
        return QStringLiteral("Duplicate %1").arg(Grid->Cells(ACol, 0));
    default:
        return QString();
    }
}

// Looks through the session's list instead of the grid rows, so changes hidden by a filter count
// as well.
bool TOrgAreaFrm::AnyUnsaved() const
{
    for (TRQObject *o : *FAreas)
        if (!o->IsSaved())
            return true;
    return false;
}

// One bad settings cell is enough to block both OK and Apply, and the loops stop at the first.
// FilterChanged comes last because it reads the new state of Apply.
void TOrgAreaFrm::UpdateButtons()
{
    bool ok = true;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount() && ok; ++r)
        for (int c = 0; c < Grid->ColCount() && ok; ++c)
            ok = ValidateCell(c, r) == 0;
    btnOK->setEnabled(ok);
    btnApply->setEnabled(ok && AnyUnsaved());
    FilterChanged();
}

// The warning shows while a filter hides changed rows, whether Apply is enabled or not. When the
// window is cancelled, done takes its visibility as the sign to ask first.
void TOrgAreaFrm::FilterChanged()
{
    imgWarning->setVisible(!btnApply->isEnabled() && Grid->Filter() && Grid->HiddenRowsChanged());
    if (!imgWarning->isVisible())
        imgWarning->setVisible(Grid->Filter() && Grid->HiddenRowsChanged());
}

void TOrgAreaFrm::ShowSaveError(const QString &Text, TOrgArea *Area)
{
    // Selects the row of the area before the message appears, so the user sees which one is meant.
    // Without an area or a row for it, the selection stays where it is.
    const int row = Area ? Grid->RowOf(Area) : -1;
    if (row >= TRQGridFrame::FixedRows())
        Grid->SelectRow(row);
    RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(Text),
                  QMessageBox::Ok, QMessageBox::Ok);
}

// Runs the checks, then saves new and changed areas, then the deletions. A step that fails returns
// false and the later ones are not started, so nothing is deleted after a failed save.
bool TOrgAreaFrm::SaveChanges(bool FromOK)
{
    // Takes over the text of a cell that is still being edited, which the checks and the save
    // would otherwise miss.
    Grid->CommitEditor();
    if (FromOK && Grid->Filter())
        Grid->SetFilter(false); // the hidden rows are saved too

    // What the binding checks (a missing or refused short name or name), then the settings columns.
    bool found = false;
    int col = -1, row = -1;
    Grid->FindInvalidCell(found, col, row);
    if (found) {
        const QString msg = Binding->CellMessage(col, row);
        RunMessageBox(QMessageBox::Warning, msg.isEmpty() ? QStringLiteral("Invalid value") : msg,
                      QMessageBox::Ok, QMessageBox::Ok);
        Grid->GoToCell(col, row);
        return false;
    }
    // The buttons already block bad settings, but the commit above may just have written a new
    // value, so the settings are checked once more here.
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r) {
        const TOrgArea *area = AreaOfRow(r);
        if (!area || area->IsRemoved())
            continue;
        for (int c = 0; c < Grid->ColCount(); ++c) {
            const int state = ValidateCell(c, r);
            if (state == 0)
                continue;
            RunMessageBox(QMessageBox::Warning,
                          (state == 1 ? QStringLiteral("Invalid value for %1") : QStringLiteral("Duplicate %1"))
                              .arg(Grid->Cells(c, 0)),
                          QMessageBox::Ok, QMessageBox::Ok);
            Grid->SelectCell(c, r);
            return false;
        }
    }

    // New and changed areas of the rows, in row order, in one bundle.
    TRQObjectList pending;
    pending.SetSorted(false);
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r) {
        TOrgArea *area = AreaOfRow(r);
        // Areas marked as deleted are left out, because SaveDeletions handles them after asking
        // the user.
        if (area && !area->IsSaved() && !area->IsDeleted())
            pending.Add(area);
    }
    if (!pending.IsEmpty()) {
        // Refusals of single areas are collected here, while a failure of the call as a whole can
        // arrive as an exception. Both end up in error and are reported in the same way.
        TSaveFailures failures;
        QString error;
        try {
            pending.SaveAllInBatch(false, &failures);
            error = TRQObjectList::FailureMessage(failures);
        } catch (const ERQException &e) {
            error = e.Message();
        }
        Binding->Refresh();
        if (!error.isEmpty()) {
            // The first area in row order that is still unsaved is the one shown with the message.
            TOrgArea *first = nullptr;
            for (TRQObject *o : pending)
                if (!o->IsRemoved() && !o->IsSaved()) {
                    first = OrgAreaOf(o);
                    break;
                }
            ShowSaveError(error, first);
            UpdateButtons();
            return false;
        }
    }
    const bool ok = SaveDeletions(FromOK);
    Binding->Refresh();
    UpdateButtons();
    // Set only when nothing is left over. Areas that stay marked for deletion after a No therefore
    // keep it from being set, although the save itself returns true.
    if (ok && !AnyUnsaved())
        FSaved = true;
    return ok;
}

// Asks once for all marked areas, deletes them in one batch and removes those that are gone. False
// means that the user cancelled or that an area with an error is still there.
bool TOrgAreaFrm::SaveDeletions(bool FromOK)
{
    (void)FromOK;
    QList<TOrgArea *> deleted;
    QStringList names;
    for (int r = TRQGridFrame::FixedRows(); r < Grid->RowCount(); ++r) {
        TOrgArea *area = AreaOfRow(r);
        // A new area has nothing on the server to delete, and a removed one is already gone there.
        if (area && area->IsDeleted() && !area->IsNew() && !area->IsRemoved()) {
            deleted << area;
            names << area->GuiName();
        }
    }
    if (deleted.isEmpty())
        return true;
    // After No the save counts as done, so OK can close the window, and done then drops the marks
    // by reloading the areas. Cancel returns false and keeps the window open.
    switch (RunMessageBox(
        QMessageBox::Question,
        QStringLiteral("Are you sure you want to delete the following org. areas: %1?").arg(names.join(QStringLiteral(", "))),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes)) {
    case QMessageBox::Yes:
        break;
    case QMessageBox::No:
        return true; // they stay marked
    default:
        return false;
    }
    QString error;
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    try {
        // Thrown here to be caught below, so that a missing connection is reported like a failure
        // of the server and the areas stay in the grid.
        if (!batch)
            throw ERQException(QStringLiteral("TOrgAreaFrm"), QStringLiteral("SaveChanges"),
                               QStringLiteral("No connection to the server."));
        for (TOrgArea *area : deleted)
            area->BatchDel(batch.get());
        batch->Execute(bmBundle, true);
        // Each area learns its call's result: a deleted one is logged and marked removed.
        for (int i = 0; i < batch->Count(); ++i)
            if (IBatchCall *call = batch->GetItem(i);
                call && call->OwnerObject() && !call->HasCompletionHandler())
                call->OwnerObject()->AfterBatchSave(*call);
        // Error texts come from two places: those the areas noted themselves, and those of the
        // batch calls that did not succeed.
        QStringList lines;
        for (TOrgArea *area : deleted) {
            if (!area->XKQDeleteError().isEmpty())
                lines << area->XKQDeleteError();
        }
        for (int i = 0; i < batch->Count(); ++i) {
            const IBatchCall *call = batch->GetItem(i);
            if (call && !call->IsOk() && call->OwnerObject())
                lines << QStringLiteral("%1 (%2) - Could not be deleted because: %3")
                             .arg(call->OwnerObject()->GuiName(), call->OwnerObject()->DBName(), call->ErrorText());
        }
        error = lines.join(QLatin1Char('\n'));
    } catch (const ERQException &e) {
        error = e.Message();
    }
    // The removed areas leave the session and the grid.
    TOrgArea *firstLeft = nullptr;
    // The row goes first, then the entry in the session, then the object itself, so that neither
    // is left pointing at a deleted area. The first area still there is remembered for the error
    // message.
    for (TOrgArea *area : deleted) {
        if (area->IsRemoved()) {
            Grid->DelObject(area);
            CurrentUser()->RemoveArea(area);
            delete area;
        } else if (!firstLeft) {
            firstLeft = area;
        }
    }
    if (!error.isEmpty() && firstLeft) {
        ShowSaveError(error, firstLeft);
        return false;
    }
    // All the areas were removed in spite of the error, so the message is shown without a row and
    // the deletion still counts as done.
    if (!error.isEmpty())
        ShowSaveError(error, nullptr);
    return true;
}

void TOrgAreaFrm::done(int Result)
{
    // Cancelling while a filter hides unsaved rows asks the user first. If the answer is to keep
    // them, the base class is not called and the window stays open.
    if (!IsOkResult(Result) && AnyUnsaved() && imgWarning->isVisible() && !DiscardHiddenChanges())
        return;
    // The rows point at the session's areas, so the grid is emptied before a reload can replace
    // them.
    Grid->HideEditor();
    Grid->Clear();
    // Whatever was left unsaved (a new area, a delete mark) must not stay in the session's areas.
    const bool unsaved = AnyUnsaved();
    // The settings lists were built on the present areas, so they are freed before the reload
    // below.
    FreeProperties();
    if (unsaved)
        CurrentUser()->ReloadAreas();
    TStandardForm::done(Result);
}

TFormData *TOrgAreaFrm::GetFormData()
{
    // Created on first use with this window's own type, so that the cast below succeeds and the
    // grid layout has a place to go.
    if (!FormData())
        NewFormData(new TOrgAreaFormData);
    TFormData *data = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TOrgAreaFormData *>(data))
        ReadGridsLayout(*my, {Grid});
    return data;
}

void TOrgAreaFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    // Data of another type fails the cast and leaves the grid layout as it is.
    if (auto *my = dynamic_cast<TOrgAreaFormData *>(Data))
        ApplyGridsLayout(*my, {Grid});
}
