/*
 * Edits which keys are selected for each contact source type of one organisation area. The area
 * filter decides what is loaded into FList, the combo box picks an entry of it, and the key frame
 * shows that entry's keys. Moves in the frame are written back to the entry at once, so switching
 * type needs no question. The database is written only on OK or when the user agrees to save
 * before changing area.
 */
#include "screenpopudataform.h"

#include "agentapp/gui/savechanges.h"
#include "agentapp/screenpopkeys.h"
#include "base/exceptions.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "model/udata.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/sellistframe.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

TScreenPopUDataForm::TScreenPopUDataForm(QWidget *Owner)
    : TStandardForm(Owner), FList(std::make_unique<TScreenPopCSTList>())
{
    setObjectName(QStringLiteral("ScreenPopUDataForm"));
    setWindowTitle(QStringLiteral("Contact data for screen pop in Quor &Mistrow").remove(QLatin1Char('&')));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    auto *top = new QHBoxLayout;
    lblContactSourceType = new QLabel(QStringLiteral("Contact source type"), pnlMain);
    lblContactSourceType->setObjectName(QStringLiteral("lblContactSourceType"));
    cbContactSourceType = new QComboBox(pnlMain);
    cbContactSourceType->setObjectName(QStringLiteral("cbContactSourceType"));
    lblContactSourceType->setBuddy(cbContactSourceType);
    top->addWidget(lblContactSourceType);
    top->addWidget(cbContactSourceType, 1);
    layout->addLayout(top);
    // Each item carries the DBName as its data, by which Current() finds the entry again. The
    // combo box is filled before its signal is connected, as ShowType() needs slfKeys, created
    // further down.
    for (int i = 0; i < FList->Count(); ++i)
        cbContactSourceType->addItem(FList->GetItem(i)->DisplayText(), FList->GetItem(i)->DBName());
    cbContactSourceType->setCurrentIndex(0);
    slfKeys = new TSelListFrame(pnlMain);
    slfKeys->setObjectName(QStringLiteral("slfKeys"));
    slfKeys->SetNoTracking(true);
    slfKeys->lblAvailable->setText(QStringLiteral("Available"));
    slfKeys->lblSelected->setText(QStringLiteral("Selected"));
    // Fixed keys refuse only the move out of the selection; other kinds of check keep the Allow
    // they came with.
    slfKeys->OnCanUnselect = [this](QObject *, TRQObject *Key, bool &Allow, int Kind) {
        if (Kind == TSelListFrame::ckUnselect && FList->IsFixed(Key))
            Allow = false;
    };
    slfKeys->OnChange = [this](QObject *) { FollowMoves(); };
    layout->addWidget(slfKeys, 1);

    connect(cbContactSourceType, &QComboBox::currentIndexChanged, this, [this] { ShowType(); });
    // Asked before the switch: a Cancel or a failed save sets Allow to false, and the edits stay
    // in FList.
    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) { Allow = AskSave(); };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        if (!Modified())
            return;
        QString error;
        if (Save(error))
            return;
        ShowSaveFailed(error);
        // Only a failed save resets the modal result; with nothing modified or a successful save
        // it is left as it was.
        SetModalResult(0);
    });
    LoadArea();
    resize(620, 420);
}

TScreenPopUDataForm::~TScreenPopUDataForm()
{
    // FList is destroyed before the base class deletes the child widgets, so the frame must let go
    // of the list's keys first.
    slfKeys->Load(nullptr, nullptr);
}

TScreenPopCST *TScreenPopUDataForm::Current() const
{
    return FList->FindType(cbContactSourceType->currentData().toString());
}

void TScreenPopUDataForm::LoadArea()
{
    // The frame is emptied before the load because it was given keys belonging to FList.
    slfKeys->Load(nullptr, nullptr);
    FList->LoadFromDB(AreaFilter->OrgArea());
    ShowType();
}

void TScreenPopUDataForm::ShowType()
{
    TScreenPopCST *entry = Current();
    slfKeys->Load(FList->AllKeys(), entry ? &entry->Keys() : nullptr);
}

void TScreenPopUDataForm::FollowMoves()
{
    TScreenPopCST *entry = Current();
    if (!entry)
        return;
    // The entry is rebuilt from the whole selection, so it takes over the frame's order too; an
    // empty selection leaves it without keys.
    entry->Keys().Clear();
    for (TRQObject *k : slfKeys->SelectedObjects())
        entry->Keys().Add(k);
    entry->SetChanged();
}

bool TScreenPopUDataForm::Modified() const
{
    return !FList->IsSaved();
}

bool TScreenPopUDataForm::Save(QString &Error)
{
    try {
        FList->SaveChanged();
    } catch (const ERQException &e) {
        Error = e.Message();
        return false;
    }
    return true;
}

bool TScreenPopUDataForm::AskSave()
{
    if (!Modified())
        return true;
    // No passes no Discard and simply lets the area change go on to LoadArea().
    return AskSaveChanges([this](QString &Error) { return Save(Error); });
}
