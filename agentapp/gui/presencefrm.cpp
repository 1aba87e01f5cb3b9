#include "presencefrm.h"
#include "agentapp/gui/gridsteps.h"

#include "agentapp/presence.h"
#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "model/orgarea.h"
#include "model/ucconfig.h"
#include "shell/core/modalresult.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridframe.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString PfLogoutQuestion =
    QStringLiteral("This activity is configured as a default for logout\r\nDo you want to clear the default?");

TPresenceType *AsType(TRQObject *Obj)
{
    return dynamic_cast<TPresenceType *>(Obj);
}

// A name: 32-126, 161-172 and 174-255.
bool PfNameChar(char16_t C)
{
    return (C >= 32 && C <= 126) || (C >= 161 && C <= 172) || (C >= 174 && C <= 255);
}

// A UC activity or a localised name: 32-126 and 161-255.
bool PfTextChar(char16_t C)
{
    return (C >= 32 && C <= 126) || (C >= 161 && C <= 255);
}

TSpinEdit *NewSpin(QWidget *Parent, const QString &Name)
{
    auto *s = new TSpinEdit(Parent);
    s->setObjectName(Name);
    s->SetMinValue(1);
    s->SetMaxValue(9999);
    s->SetValue(1);
    return s;
}

class TPresenceFormData : public TFormData
{
public:
    QList<int> TypeWidths;
    int LanguageWidth = 0;
};

} // namespace

TPresenceFrm::TPresenceFrm(QWidget *Owner) : TStandardForm(Owner), FLangRows(std::make_unique<TRQObjectList>())
{
    setObjectName(QStringLiteral("PresenceFrm"));
    setWindowTitle(QStringLiteral("Activities"));
    FLangRows->SetSorted(false);
    // The UC system type chooses the columns and the language tab. No configuration is no UC system; a
    // read that fails goes on to the main window's handler (the window does not open).
    {
        TUcConfig uc(false);
        uc.LoadFromDB();
        if (TCASType *type = uc.SystemType()) {
            FUcType = type->DBName();
            FUcCaption = type->GuiName();
        }
    }
    if (FUcType == QLatin1String("zqf"))
        FLanguages.reset(TLanguageList::CreateFromDB(QStringLiteral("english")));

    auto *layout = new QVBoxLayout(pnlMain);
    AreaFilter = new TAreaFilterFrame(pnlMain, nullptr, aflHorisontal);
    AreaFilter->setObjectName(QStringLiteral("AreaFilter"));
    AreaFilter->SetOnlyOrg(true);
    layout->addWidget(AreaFilter);
    SetUpSettings(pnlMain);
    auto *split = new QSplitter(Qt::Horizontal, pnlMain);
    split->setChildrenCollapsible(false);
    layout->addWidget(split, 1);
    auto *left = new QWidget(split);
    SetUpTypes(left);
    auto *right = new QWidget(split);
    SetUpDetails(right);
    split->setStretchFactor(0, 1);

    AreaFilter->OnAreaChanging = [this](QObject *, bool, bool &Allow, TRQObject *) {
        cggTypes->CommitEditor();
        if (!FSettings || FSettings->IsSaved())
            return;
        const auto answer = RunMessageBox(QMessageBox::Question, QStringLiteral("Do you want to save changes?"),
                                          QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
        if (answer == QMessageBox::Cancel)
            Allow = false;
        else if (answer == QMessageBox::Yes)
            Allow = Save();
    };
    AreaFilter->OnAreaChange = [this](QObject *, bool) { LoadArea(); };
    SetClickHandler(btnOK, [this] {
        cggTypes->CommitEditor();
        if (!Save())
            SetModalResult(0);
    });
    resize(900, 600);
    LoadArea();
}

TPresenceFrm::~TPresenceFrm()
{
    cggTypes->HideEditor();
    cggTypes->Clear();
    FBinding->SetList(nullptr);
    if (cggLang) {
        cggLang->HideEditor();
        cggLang->Clear();
        FLangBinding->SetList(nullptr);
    }
}

void TPresenceFrm::SetUpSettings(QWidget *Parent)
{
    lblSettings = new QLabel(QStringLiteral("General settings"), Parent);
    auto *box = new QWidget(Parent);
    auto *grid = new QGridLayout(box);
    Parent->layout()->addWidget(lblSettings);
    Parent->layout()->addWidget(box);
    chDialogWhenPaus = new QCheckBox(QStringLiteral("Show activity dialogue on pause"), box);
    chDialogWhenPaus->setObjectName(QStringLiteral("chDialogWhenPaus"));
    chDialogWhenPaus->setToolTip(QStringLiteral("Always show activity dialogue when pausing"));
    chLogoutNoMsg = new QCheckBox(QStringLiteral("Allow logout without activity"), box);
    chLogoutNoMsg->setObjectName(QStringLiteral("chLogoutNoMsg"));
    lblLogoutDefault = new QLabel(QStringLiteral("Default activity in logout dialogue"), box);
    cbLogoutDefault = new QComboBox(box);
    cbLogoutDefault->setObjectName(QStringLiteral("cbLogoutDefault"));
    lblLogoutDefault->setBuddy(cbLogoutDefault);
    grid->addWidget(chDialogWhenPaus, 0, 0, 1, 2);
    grid->addWidget(chLogoutNoMsg, 1, 0, 1, 2);
    grid->addWidget(lblLogoutDefault, 2, 0);
    grid->addWidget(cbLogoutDefault, 2, 1);
    gbMaxPauseGlobal = new QGroupBox(QStringLiteral("Max time allowed in pause before logout (min.)"), box);
    gbMaxPauseGlobal->setToolTip(QStringLiteral("Time before logout when no activity is set"));
    auto *pause = new QGridLayout(gbMaxPauseGlobal);
    chManualGlobal = new QCheckBox(QStringLiteral("Manual pause"), gbMaxPauseGlobal);
    chManualGlobal->setObjectName(QStringLiteral("chManualGlobal"));
    sedManualGlobal = NewSpin(gbMaxPauseGlobal, QStringLiteral("sedManualGlobal"));
    chNoAnswerGlobal = new QCheckBox(QStringLiteral("Pause - no answer"), gbMaxPauseGlobal);
    chNoAnswerGlobal->setObjectName(QStringLiteral("chNoAnswerGlobal"));
    sedNoAnswerGlobal = NewSpin(gbMaxPauseGlobal, QStringLiteral("sedNoAnswerGlobal"));
    chOtherGlobal = new QCheckBox(QStringLiteral("Pause - other"), gbMaxPauseGlobal);
    chOtherGlobal->setObjectName(QStringLiteral("chOtherGlobal"));
    sedOtherGlobal = NewSpin(gbMaxPauseGlobal, QStringLiteral("sedOtherGlobal"));
    int row = 0;
    for (auto [check, spin] : {std::pair{chManualGlobal, sedManualGlobal}, std::pair{chNoAnswerGlobal, sedNoAnswerGlobal},
                               std::pair{chOtherGlobal, sedOtherGlobal}}) {
        pause->addWidget(check, row, 0);
        pause->addWidget(spin, row++, 1);
    }
    grid->addWidget(gbMaxPauseGlobal, 0, 2, 3, 1);
    grid->setColumnStretch(3, 1);

    connect(chDialogWhenPaus, &QCheckBox::toggled, this, [this](bool On) {
        if (!FUpdating && FSettings)
            FSettings->SetPauseDialog(On);
    });
    connect(chLogoutNoMsg, &QCheckBox::toggled, this, [this](bool On) {
        if (!FUpdating && FSettings)
            FSettings->SetLogoutWithoutActivity(On);
    });
    connect(cbLogoutDefault, &QComboBox::activated, this, [this](int Index) {
        if (FUpdating || !FSettings)
            return;
        // The item's activity, found by its place in the list (new activities all have the key "0").
        const int place = cbLogoutDefault->itemData(Index).toInt();
        FSettings->SetLogoutActivity(place >= 0 && place < FSettings->Types().Count() ? FSettings->Types().GetItem(place)
                                                                                      : nullptr);
    });
    const auto pauseLimit = [this](QCheckBox *Check, TSpinEdit *Spin, void (TPresenceSettings::*SetLimited)(bool),
                                   void (TPresenceSettings::*SetMax)(int)) {
        connect(Check, &QCheckBox::toggled, this, [this, Spin, SetLimited, SetMax](bool On) {
            Spin->setEnabled(On);
            if (FUpdating || !FSettings)
                return;
            (FSettings.get()->*SetLimited)(On);
            if (On)
                (FSettings.get()->*SetMax)(Spin->Value());
        });
        // The minutes taken (not while typed, nor a refused number) change the settings.
        connect(Spin, &TSpinEdit::OnValueTaken, this, [this, Spin, SetMax] {
            if (!FUpdating && FSettings)
                (FSettings.get()->*SetMax)(Spin->Value());
        });
    };
    pauseLimit(chManualGlobal, sedManualGlobal, &TPresenceSettings::SetManualPauseLimited,
               &TPresenceSettings::SetManualPauseMax);
    pauseLimit(chNoAnswerGlobal, sedNoAnswerGlobal, &TPresenceSettings::SetNoAnswerPauseLimited,
               &TPresenceSettings::SetNoAnswerPauseMax);
    pauseLimit(chOtherGlobal, sedOtherGlobal, &TPresenceSettings::SetOtherPauseLimited,
               &TPresenceSettings::SetOtherPauseMax);
}

void TPresenceFrm::SetUpTypes(QWidget *Parent)
{
    auto *layout = new QVBoxLayout(Parent);
    layout->setContentsMargins(0, 0, 0, 0);
    cggTypes = new TRQGridFrame(Parent);
    cggTypes->setObjectName(QStringLiteral("cggTypes"));
    layout->addWidget(cggTypes, 1);
    btnDel = new QPushButton(QStringLiteral("Delete"), Parent);
    btnDel->setObjectName(QStringLiteral("btnDel"));
    auto *row = new QHBoxLayout;
    row->addWidget(btnDel);
    row->addStretch(1);
    layout->addLayout(row);
    connect(btnDel, &QPushButton::clicked, this, [this] { DeleteCurrent(); });

    edtGuiName = new QLineEdit(cggTypes);
    edtGuiName->setObjectName(QStringLiteral("edtGuiName"));
    edtGuiName->setMaxLength(30);
    edtGuiName->hide();
    KeepTypedChars(edtGuiName, PfNameChar, false);
    edtMapID = new QLineEdit(cggTypes);
    edtMapID->setObjectName(QStringLiteral("edtMapID"));
    edtMapID->setMaxLength(30);
    edtMapID->hide();
    KeepTypedChars(edtMapID, PfTextChar, false);

    FBinding = new TListEditor(cggTypes);
    FBinding->UseBatch = false;
    FBinding->CreateObject = [this] { return TPresenceType::Create(QString(), FSettings.get()); };
    std::vector<TEditorColumn> cols;
    cols.push_back(ReadOnlyColumn(QStringLiteral("ID"), [](const TRQObject &o) { return o.DBName(); }));
    TEditorColumn name = GuiNameColumn(QStringLiteral("Type"));
    name.Editor = edtGuiName;
    name.Required = true;
    name.CanEdit = [](const TRQObject &o) { return !o.IsDeleted(); };
    name.Rule = [this](const TRQObject &o, const QString &v, QString &Err) {
        Err = NameMessage(o, v);
        return Err.isEmpty();
    };
    cols.push_back(name);
    const bool withUc = FUcType == QLatin1String("zqf") || FUcType == QLatin1String("vandro");
    if (withUc) {
        TEditorColumn uc;
        uc.Caption = QStringLiteral("%1 activity").arg(FUcCaption);
        uc.Editor = edtMapID;
        uc.CanEdit = [](const TRQObject &o) { return !o.IsDeleted(); };
        uc.Text = [](const TRQObject &o) { return static_cast<const TPresenceType &>(o).UcPresenceTypeId(); };
        uc.Write = [](TRQObject &o, const QString &v) { static_cast<TPresenceType &>(o).SetUcPresenceTypeId(v); };
        uc.Rule = [](const TRQObject &o, const QString &v, QString &Err) { return o.CheckValue(v, Err); };
        cols.push_back(uc);
    }
    if (FUcType == QLatin1String("zqf")) {
        TEditorColumn hard = CheckBoxColumn(
            QStringLiteral("Call forwarding"),
            [](const TRQObject &o) { return static_cast<const TPresenceType &>(o).DurationHard(); },
            [](TRQObject &o, bool On) { static_cast<TPresenceType &>(o).SetDurationHard(On); });
        hard.CanEdit = [](const TRQObject &o) {
            return !o.IsDeleted() && !static_cast<const TPresenceType &>(o).UcPresenceTypeId().isEmpty();
        };
        cols.push_back(hard);
    }
    cols.at(withUc ? colUc : colName).Elastic = 1;
    FBinding->SetColumns(cols);
    // The call-forwarding header shows the window's image instead of its text.
    if (FUcType == QLatin1String("zqf"))
        cggTypes->Model()->SetHeaderIcon(colHard, windowIcon());
    FBinding->OnChanged = [this] { Changed(); };
    cggTypes->OnSelChanged = [this](TRQGridFrame *) { ShowDetails(); };
    cggTypes->OnCellHint = [](TRQGridFrame *Sender, int ACol, int ARow, TGridHintInfo &Hint) {
        const TPresenceType *t = AsType(Sender->RQObjects(ARow));
        if (t && ACol == colHard)
            Hint.HintStr = t->DurationHard() ? QStringLiteral("Activity with call forwarding")
                                             : QStringLiteral("Activity without call forwarding");
    };
    // Delete goes through the settings, so that the log-out default never outlives its activity.
    cggTypes->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        TPresenceType *t = AsType(Sender->RQObjects(ARow));
        if (!t || t->IsDeleted()) {
            Action = daNone;
            return;
        }
        if (Query) {
            Action = t->IsNew() ? daDelete : daMark;
            return;
        }
        Sender->GoToCell(colName, ARow);
        DeleteCurrent();
        Action = daNone;
    });
}

void TPresenceFrm::SetUpDetails(QWidget *Parent)
{
    auto *layout = new QVBoxLayout(Parent);
    layout->setContentsMargins(0, 0, 0, 0);
    pcDetails = new QTabWidget(Parent);
    pcDetails->setObjectName(QStringLiteral("pcDetails"));
    layout->addWidget(pcDetails);
    tsTypeSettings = new QWidget(pcDetails);
    pcDetails->addTab(tsTypeSettings, QStringLiteral("Settings per type"));
    auto *page = new QVBoxLayout(tsTypeSettings);
    gbAllowing = new QGroupBox(QStringLiteral("Activity may be used while:"), tsTypeSettings);
    auto *allow = new QVBoxLayout(gbAllowing);
    chQueue = new QCheckBox(QStringLiteral("logged in to any service"), gbAllowing);
    chInquiry = new QCheckBox(QStringLiteral("serving only inquiry"), gbAllowing);
    chPrivate = new QCheckBox(QStringLiteral("logged out from all services"), gbAllowing);
    chLogout = new QCheckBox(QStringLiteral("logging out from Quor Agent"), gbAllowing);
    chQueue->setObjectName(QStringLiteral("chQueue"));
    chInquiry->setObjectName(QStringLiteral("chInquiry"));
    chPrivate->setObjectName(QStringLiteral("chPrivate"));
    chLogout->setObjectName(QStringLiteral("chLogout"));
    for (QCheckBox *c : {chQueue, chInquiry, chPrivate, chLogout})
        allow->addWidget(c);
    page->addWidget(gbAllowing);
    gbDuration = new QGroupBox(QStringLiteral("Duration"), tsTypeSettings);
    auto *dur = new QGridLayout(gbDuration);
    rbUnlimited = new QRadioButton(QStringLiteral("Indefinite"), gbDuration);
    rbUnlimited->setObjectName(QStringLiteral("rbUnlimited"));
    rbLimited = new QRadioButton(gbDuration);
    rbLimited->setObjectName(QStringLiteral("rbLimited"));
    rbLimited->setAccessibleName(QStringLiteral("Limited"));
    sedDuration = NewSpin(gbDuration, QStringLiteral("sedDuration"));
    sedDuration->SetIncrement(5);
    cbUnit = new QComboBox(gbDuration);
    cbUnit->setObjectName(QStringLiteral("cbUnit"));
    cbUnit->addItems({QStringLiteral("minutes"), QStringLiteral("hours"), QStringLiteral("days (today included)")});
    dur->addWidget(rbUnlimited, 0, 0, 1, 3);
    dur->addWidget(rbLimited, 1, 0);
    dur->addWidget(sedDuration, 1, 1);
    dur->addWidget(cbUnit, 1, 2);
    page->addWidget(gbDuration);
    auto *pause = new QHBoxLayout;
    chLimitPause = new QCheckBox(QStringLiteral("Logout after"), tsTypeSettings);
    chLimitPause->setObjectName(QStringLiteral("chLimitPause"));
    sedMaxPause = NewSpin(tsTypeSettings, QStringLiteral("sedMaxPause"));
    lblMinutes = new QLabel(QStringLiteral("minutes"), tsTypeSettings);
    pause->addWidget(chLimitPause);
    pause->addWidget(sedMaxPause);
    pause->addWidget(lblMinutes);
    pause->addStretch(1);
    page->addLayout(pause);
    page->addStretch(1);

    const auto flag = [this](QCheckBox *Box, void (TPresenceType::*Set)(bool)) {
        connect(Box, &QCheckBox::toggled, this, [this, Box, Set](bool On) {
            TPresenceType *t = Current();
            if (FUpdating || !t)
                return;
            if (Box == chLogout && !On && t->IsLogoutActivity()) {
                const auto answer = RunMessageBox(QMessageBox::Question, PfLogoutQuestion,
                                                  QMessageBox::Yes | QMessageBox::No, QMessageBox::No);
                if (answer != QMessageBox::Yes) {
                    ++FUpdating;
                    Box->setChecked(true);
                    --FUpdating;
                    return;
                }
                FSettings->SetLogoutActivity(nullptr);
            }
            (t->*Set)(On);
            Changed();
        });
    };
    flag(chQueue, &TPresenceType::SetAllowedWhenQueue);
    flag(chInquiry, &TPresenceType::SetAllowedWhenInquiry);
    flag(chPrivate, &TPresenceType::SetAllowedWhenPrivate);
    flag(chLogout, &TPresenceType::SetAllowedWhenLogout);
    // The spin edit clamps what it shows to its limits: the duration stored is the one shown.
    const auto storeShownDuration = [this](TPresenceType *t) {
        if (t->DurationLimited() && t->Duration() != sedDuration->Value())
            t->SetDuration(sedDuration->Value());
    };
    connect(rbLimited, &QRadioButton::toggled, this, [this, storeShownDuration](bool On) {
        if (TPresenceType *t = Current(); t && !FUpdating) {
            t->SetDurationLimited(On);
            ShowDetails();
            storeShownDuration(t);
        }
    });
    connect(cbUnit, &QComboBox::activated, this, [this, storeShownDuration](int Index) {
        TPresenceType *t = Current();
        if (!t || FUpdating)
            return;
        t->SetDurationLimited(true);
        t->SetDurationUnit(TDurationUnit(Index + 1));
        ShowDetails();
        storeShownDuration(t);
    });
    connect(sedDuration, &TSpinEdit::OnValueTaken, this, [this] {
        TPresenceType *t = Current();
        if (!t || FUpdating)
            return;
        UpdateDurationStep();
        t->SetDuration(std::clamp(sedDuration->Value(), sedDuration->MinValue(), sedDuration->MaxValue()));
    });
    connect(chLimitPause, &QCheckBox::toggled, this, [this](bool On) {
        TPresenceType *t = Current();
        if (!t || FUpdating)
            return;
        t->SetPauseLimited(On);
        if (On)
            t->SetPauseMax(sedMaxPause->Value());
        UpdateEnabled();
        UpdateHints();
    });
    // The minutes taken (not while typed, nor a refused number) change the type.
    connect(sedMaxPause, &TSpinEdit::OnValueTaken, this, [this] {
        if (TPresenceType *t = Current(); t && !FUpdating) {
            t->SetPauseMax(sedMaxPause->Value());
            UpdateHints();
        }
    });
    if (FLanguages)
        SetUpLanguages(pcDetails);
    else {
        tsLang = nullptr;
        cggLang = nullptr;
        cbLang = nullptr;
        edtLocalisedName = nullptr;
    }
}

void TPresenceFrm::SetUpLanguages(QWidget *)
{
    tsLang = new QWidget(pcDetails);
    pcDetails->addTab(tsLang, QStringLiteral("Localised names"));
    auto *page = new QVBoxLayout(tsLang);
    cggLang = new TRQGridFrame(tsLang);
    cggLang->setObjectName(QStringLiteral("cggLang"));
    page->addWidget(cggLang, 1);
    // The language column's in-cell editor: the languages without a row (and the row's own).
    cbLang = new QComboBox(cggLang);
    cbLang->setObjectName(QStringLiteral("cbLang"));
    cbLang->hide();
    edtLocalisedName = new QLineEdit(cggLang);
    edtLocalisedName->setObjectName(QStringLiteral("edtLocalisedName"));
    edtLocalisedName->setMaxLength(30);
    edtLocalisedName->hide();
    KeepTypedChars(edtLocalisedName, PfTextChar, false);

    FLangBinding = new TListEditor(cggLang);
    FLangBinding->UseBatch = false;
    // The blank row's language chosen in cbLang is the row's object; languages belong to the language list.
    FLangBinding->CreateObject = [this]() -> TRQObject * {
        if (!Current() || Current()->IsDeleted())
            return nullptr;
        TLanguage *l = FLanguages->FindLanguage(cbLang->currentData().toString());
        return l && !FLangRows->Contains(l) ? l : nullptr;
    };
    FLangBinding->FreeObject = [](TRQObject *) {};
    FLangBinding->EditorFor = [this](const TRQObject &o, int ACol) -> QWidget * {
        if (ACol == lcLanguage)
            FillLangCombo(static_cast<const TLanguage *>(&o));
        return nullptr;
    };
    TEditorColumn lang;
    lang.Caption = QStringLiteral("Language");
    lang.Editor = cbLang;
    lang.Text = [](const TRQObject &o) { return o.GuiName(); };
    lang.CanEdit = [this](const TRQObject &o) {
        return FreeLanguageCount() > 0 && FAddedLanguages.contains(static_cast<const TLanguage *>(&o)) &&
               !HasName(static_cast<const TLanguage *>(&o));
    };
    lang.Write = [this](TRQObject &o, const QString &) {
        FLangWritten = true;
        auto *was = static_cast<TLanguage *>(&o);
        TLanguage *chosen = FLanguages->FindLanguage(cbLang->currentData().toString());
        if (!chosen || chosen == was) {
            // The blank row's new row: its language is marked added.
            if (!FAddedLanguages.contains(was))
                FAddedLanguages.append(was);
            return;
        }
        if (FLangRows->Contains(chosen))
            return;
        SwapLanguage(was, chosen);
    };
    TEditorColumn name;
    name.Caption = QStringLiteral("Localised name");
    name.Editor = edtLocalisedName;
    name.Elastic = 1;
    name.Text = [this](const TRQObject &o) {
        TPresenceType *t = Current();
        TLocalisedNames *names = t ? t->LocalisedNamesIfAny() : nullptr;
        TLocalisedName *n = names ? names->NameOf(static_cast<const TLanguage *>(&o)) : nullptr;
        return n && !n->IsDeleted() ? n->GuiName() : QString();
    };
    name.CanEdit = [this](const TRQObject &) { return Current() && !Current()->IsDeleted(); };
    name.Write = [this](TRQObject &o, const QString &v) {
        TPresenceType *t = Current();
        if (!t)
            return;
        FNameWritten = true;
        auto *language = static_cast<TLanguage *>(&o);
        t->LocalisedNames().SetName(language, v);
        if (!v.isEmpty())
            FAddedLanguages.removeAll(language);
    };
    FLangBinding->SetColumns({lang, name});
    FLangBinding->OnChanged = [this] { LanguageChanged(); };
    // On the blank row the list offers only the languages without a row (an added row's editor left
    // unchanged may have put its own language in).
    cggLang->OnSelChanged = [this](TRQGridFrame *Sender) {
        if (!FUpdating && !Sender->RQObjects(Sender->Row()))
            FillLangCombo();
    };
    cggLang->SetOnDel([this](TRQGridFrame *Sender, int ARow, bool Query, TDelAction &Action) {
        if (!Sender->RQObjects(ARow)) {
            Action = daNone;
            return;
        }
        if (Query) {
            Action = daDelete;
            return;
        }
        DeleteLanguageCell(Sender->Col(), ARow);
        Action = daNone;
    });
}

void TPresenceFrm::LanguageChanged()
{
    const bool language = FLangWritten, named = FNameWritten;
    FLangWritten = FNameWritten = false;
    if (language) {
        // A language chosen (in the blank row, or another in an added row): the combo follows, and the
        // row's name editor opens.
        FillLangCombo();
        if (TRQObject *row = cggLang->RQObjects(cggLang->Row()); row && Current())
            cggLang->EditLater(row, lcName);
        return;
    }
    if (!named)
        return;
    // The editor goes on to the next row without a name (from the current one down, wrapping).
    const int rows = cggLang->RowCount();
    for (int step = 1; step < rows; ++step) {
        int r = cggLang->Row() + step;
        if (r >= rows)
            r = r - rows + TRQGridFrame::FixedRows();
        TRQObject *row = cggLang->RQObjects(r);
        if (r >= TRQGridFrame::FixedRows() && r < rows && row && cggLang->Cells(lcName, r).isEmpty()) {
            cggLang->GoToCell(lcName, r);
            cggLang->EditLater(row, lcName);
            break;
        }
    }
}

bool TPresenceFrm::HasName(const TLanguage *Language) const
{
    TPresenceType *t = Current();
    TLocalisedNames *names = t ? t->LocalisedNamesIfAny() : nullptr;
    TLocalisedName *n = names ? names->NameOf(Language) : nullptr;
    return n && !n->IsDeleted() && !n->GuiName().isEmpty();
}

int TPresenceFrm::FreeLanguageCount() const
{
    int free = 0;
    if (FLanguages)
        for (TRQObject *l : *FLanguages)
            free += FLangRows->Contains(l) ? 0 : 1;
    return free;
}

void TPresenceFrm::SwapLanguage(TLanguage *Was, TLanguage *Chosen)
{
    const int row = cggLang->RowOf(Was);
    const int index = FLangRows->IndexOfObject(Was);
    if (row < TRQGridFrame::FixedRows() || index < 0)
        return;
    FLangRows->Remove(Was);
    FLangRows->Insert(index, Chosen);
    FAddedLanguages.removeAll(Was);
    FAddedLanguages.append(Chosen);
    cggLang->SetRQObjects(row, Chosen);
    FLangBinding->RefreshRow(row);
}

int TPresenceFrm::DurationMaximum(int Unit, TDateTime Today)
{
    const double days = EncodeDate(2037, 1, 1) - DateOf(Today);
    double units = days;
    if (Unit == duMinute)
        units = days * 24 * 60;
    else if (Unit == duHour)
        units = days * 24;
    return int(std::clamp(units, 1.0, 9999.0));
}

TPresenceType *TPresenceFrm::Current() const
{
    return AsType(cggTypes->RQObjects(cggTypes->Row()));
}

QString TPresenceFrm::NameMessage(const TRQObject &Obj, const QString &Name) const
{
    QString err;
    if (!Obj.CheckGuiName(Name, err))
        return err.isEmpty() ? QStringLiteral("Invalid value for %1").arg(QStringLiteral("Type")) : err;
    if (FSettings)
        for (TRQObject *other : FSettings->Types())
            if (other != &Obj && !other->IsDeleted() && other->GuiName().compare(Name, Qt::CaseInsensitive) == 0)
                return QStringLiteral("The name already exists.");
    return QString();
}

void TPresenceFrm::LoadArea()
{
    cggTypes->HideEditor();
    cggTypes->Clear();
    FBinding->SetList(nullptr);
    if (cggLang) {
        cggLang->HideEditor();
        cggLang->Clear();
        FLangBinding->SetList(nullptr);
    }
    FLangRows->Clear();
    FAddedLanguages.clear();
    FSettings.reset();
    if (TOrgArea *area = AreaFilter->OrgArea())
        FSettings.reset(TPresenceSettings::CreateFromDB(area, FLanguages.get()));
    FBinding->SetList(FSettings ? &FSettings->Types() : nullptr);
    FBinding->Fill(true);
    FitFilledColumns(cggTypes, FormData() != nullptr);
    FillLanguages();
    // Without saved widths the language column fits its languages.
    if (cggLang && !FormData())
        cggLang->FitColumn(lcLanguage, true, true);
    FillSettings();
    ShowDetails();
}

void TPresenceFrm::FillSettings()
{
    ++FUpdating;
    TPresenceSettings *s = FSettings.get();
    chDialogWhenPaus->setChecked(s && s->PauseDialog());
    chLogoutNoMsg->setChecked(s && s->LogoutWithoutActivity());
    for (auto [check, spin, on, max] :
         {std::tuple{chManualGlobal, sedManualGlobal, s && s->ManualPauseLimited(), s ? s->ManualPauseMax() : 0},
          std::tuple{chNoAnswerGlobal, sedNoAnswerGlobal, s && s->NoAnswerPauseLimited(), s ? s->NoAnswerPauseMax() : 0},
          std::tuple{chOtherGlobal, sedOtherGlobal, s && s->OtherPauseLimited(), s ? s->OtherPauseMax() : 0}}) {
        check->setChecked(on);
        spin->ShowStoredValue(max);
        spin->setEnabled(on);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{chDialogWhenPaus, chLogoutNoMsg, cbLogoutDefault, gbMaxPauseGlobal})
        w->setEnabled(s != nullptr);
    --FUpdating;
    FillLogoutDefaults();
}

void TPresenceFrm::FillLogoutDefaults()
{
    ++FUpdating;
    cbLogoutDefault->clear();
    cbLogoutDefault->addItem(QString(), -1);
    int current = 0;
    if (FSettings)
        for (int i = 0; i < FSettings->Types().Count(); ++i) {
            TPresenceType *t = FSettings->Types().GetItem(i);
            if (t->IsDeleted() || !t->AllowedWhenLogout() || t->GuiName().isEmpty())
                continue;
            cbLogoutDefault->addItem(t->GuiName(), i);
            if (t == FSettings->LogoutActivity())
                current = cbLogoutDefault->count() - 1;
        }
    cbLogoutDefault->setCurrentIndex(current);
    --FUpdating;
}

void TPresenceFrm::FillLanguages()
{
    if (!cggLang)
        return;
    FLangRows->Clear();
    if (FSettings)
        for (TRQObject *l : *FLanguages) {
            bool used = FAddedLanguages.contains(static_cast<TLanguage *>(l));
            for (TRQObject *o : FSettings->Types()) {
                TLocalisedNames *names = AsType(o)->LocalisedNamesIfAny();
                TLocalisedName *n = names ? names->NameOf(static_cast<TLanguage *>(l)) : nullptr;
                used = used || (n && !n->IsDeleted());
            }
            if (used)
                FLangRows->Add(l);
        }
    FLangBinding->SetList(FLangRows.get());
    FLangBinding->Fill();
    FillLangCombo();
}

void TPresenceFrm::FillLangCombo(const TLanguage *Own)
{
    if (!cbLang)
        return;
    ++FUpdating;
    cbLang->clear();
    cbLang->addItem(QString());
    QList<TRQObject *> free;
    for (TRQObject *l : *FLanguages)
        if (!FLangRows->Contains(l) || l == Own)
            free.append(l);
    std::sort(free.begin(), free.end(), [](TRQObject *a, TRQObject *b) { return a->GuiName() < b->GuiName(); });
    for (TRQObject *l : free)
        cbLang->addItem(l->GuiName(), l->DBName());
    // Opened on a row, the list shows the row's language chosen.
    cbLang->setCurrentIndex(Own ? cbLang->findData(Own->DBName()) : 0);
    // Without languages to offer, no blank row and no language editor.
    const bool offered = FSettings && FreeLanguageCount() > 0;
    cggLang->SetEmptyEnding(offered);
    cbLang->setEnabled(offered || Own);
    --FUpdating;
}

void TPresenceFrm::AddLanguage(TLanguage *Language)
{
    if (!Language || FLangRows->Contains(Language))
        return;
    FAddedLanguages.append(Language);
    FLangRows->Add(Language);
    const int row = FLangBinding->AddObject(Language);
    FillLangCombo();
    cggLang->GoToCell(lcName, row);
    if (Current())
        cggLang->Edit(lcName, row);
}

void TPresenceFrm::DeleteLanguageCell(int ACol, int ARow)
{
    auto *language = static_cast<TLanguage *>(cggLang->RQObjects(ARow));
    if (!language)
        return;
    TPresenceType *t = Current();
    const auto clearName = [&] {
        if (t && t->LocalisedNamesIfAny() && t->LocalisedNamesIfAny()->NameOf(language)) {
            t->LocalisedNames().SetName(language, QString());
            FLangBinding->RefreshRow(ARow);
        }
    };
    if (ACol == lcName) {
        clearName();
        return;
    }
    const bool hasName = !cggLang->Cells(lcName, ARow).isEmpty();
    QString question = QStringLiteral("Delete localised names in language %1 for all presence types in this org. area?")
                           .arg(language->GuiName());
    if (hasName)
        question += QStringLiteral("\n") + QStringLiteral("Click [%1] to clear just the selected localised name,\r\n"
                                                          "click [%2] to abort and do nothing.")
                                               .arg(QStringLiteral("No"), QStringLiteral("Cancel"));
    const auto answer = RunMessageBox(QMessageBox::Question, question,
                                      hasName ? QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel
                                              : QMessageBox::Yes | QMessageBox::Cancel,
                                      QMessageBox::Cancel);
    if (answer == QMessageBox::No) {
        clearName();
        return;
    }
    if (answer != QMessageBox::Yes)
        return;
    for (TRQObject *o : FSettings->Types()) {
        TLocalisedNames *names = AsType(o)->LocalisedNamesIfAny();
        TLocalisedName *n = names ? names->NameOf(language) : nullptr;
        if (!n)
            continue;
        if (n->IsNew()) {
            names->Remove(n);
            delete n;
        } else {
            n->SetDeleted();
        }
    }
    FAddedLanguages.removeAll(language);
    cggLang->DelObject(language);
    FLangRows->Remove(language);
    FillLangCombo();
}

void TPresenceFrm::ShowDetails()
{
    ++FUpdating;
    TPresenceType *t = Current();
    chQueue->setChecked(t && t->AllowedWhenQueue());
    chInquiry->setChecked(t && t->AllowedWhenInquiry());
    chPrivate->setChecked(t && t->AllowedWhenPrivate());
    chLogout->setChecked(t && t->AllowedWhenLogout());
    const TDurationUnit unit = t ? t->EffectiveDurationUnit() : duNone;
    rbLimited->setChecked(unit != duNone);
    rbUnlimited->setChecked(unit == duNone);
    cbUnit->setCurrentIndex(unit == duNone ? -1 : int(unit) - 1);
    if (unit != duNone)
        sedDuration->SetMaxValue(DurationMaximum(unit, Now()));
    sedDuration->SetValue(t ? t->EffectiveDuration() : 1);
    UpdateDurationStep();
    chLimitPause->setChecked(t && t->PauseLimited());
    // No activity: nothing stored, a value below the limits shows nothing.
    sedMaxPause->ShowStoredValue(t ? t->PauseMax() : 0);
    if (FLangBinding)
        FLangBinding->Refresh();
    --FUpdating;
    UpdateEnabled();
    UpdateHints();
}

void TPresenceFrm::UpdateDurationStep()
{
    const TPresenceType *t = Current();
    sedDuration->SetIncrement(t && t->DurationUnit() == duMinute && sedDuration->Value() > 4 ? 5 : 1);
}

void TPresenceFrm::UpdateEnabled()
{
    TPresenceType *t = Current();
    const bool on = t && !t->IsDeleted();
    for (QWidget *w : std::initializer_list<QWidget *>{btnDel, chQueue, chInquiry, chPrivate, chLogout, rbUnlimited,
                                                       rbLimited, cbUnit, chLimitPause})
        w->setEnabled(on);
    sedMaxPause->setEnabled(on && t->PauseLimited());
    lblMinutes->setEnabled(on && t->PauseLimited());
    sedDuration->setEnabled(on && t->DurationLimited());
    sedDuration->setVisible(on && t->DurationLimited());
}

void TPresenceFrm::UpdateHints()
{
    TPresenceType *t = Current();
    if (t) {
        chLimitPause->setToolTip(
            QStringLiteral("Logout after %1 minutes in \"%2\"").arg(sedMaxPause->Value()).arg(t->GuiName()));
        sedMaxPause->setToolTip(QStringLiteral("Minutes in \"%1\" before logout").arg(t->GuiName()));
    } else {
        chLimitPause->setToolTip(QStringLiteral("Logout after given number of minutes"));
        sedMaxPause->setToolTip(QStringLiteral("Minutes in \"type\" before logout"));
    }
}

void TPresenceFrm::Changed()
{
    FillLogoutDefaults();
    ShowDetails();
}

void TPresenceFrm::DeleteCurrent()
{
    TPresenceType *t = Current();
    if (!t || t->IsDeleted() || !FSettings)
        return;
    cggTypes->HideEditor();
    if (t->IsNew())
        cggTypes->DelObject(t);
    FSettings->DeleteType(t);
    FBinding->Refresh();
    Changed();
}

bool TPresenceFrm::Save()
{
    if (!FSettings || FSettings->IsSaved())
        return true;
    // The rows of the activities the save frees go first; a failure puts them back.
    for (TRQObject *o : FSettings->Types())
        if (o->IsDeleted())
            cggTypes->DelObject(o);
    try {
        FSettings->SaveToDB();
    } catch (const ERQException &e) {
        FBinding->Fill();
        if (const int row = cggTypes->RowOf(e.ObjRef()); row >= TRQGridFrame::FixedRows())
            cggTypes->GoToCell(colName, row);
        const auto answer =
            RunMessageBox(QMessageBox::Critical, QStringLiteral("The change could not be saved because: %1").arg(e.Message()),
                          QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok);
        return answer == QMessageBox::Ok;
    }
    FBinding->Fill();
    FAddedLanguages.clear();
    FillLanguages();
    FillLogoutDefaults();
    ShowDetails();
    return true;
}

void TPresenceFrm::done(int Result)
{
    // Cancel and every other close but OK discard without asking.
    cggTypes->HideEditor();
    TStandardForm::done(Result);
}

TFormData *TPresenceFrm::GetFormData()
{
    if (!FormData())
        NewFormData(new TPresenceFormData);
    TFormData *d = TStandardForm::GetFormData();
    if (auto *my = dynamic_cast<TPresenceFormData *>(d)) {
        my->TypeWidths.clear();
        for (int c = 0; c < cggTypes->ColCount(); ++c)
            my->TypeWidths << cggTypes->ColWidth(c);
        my->LanguageWidth = cggLang ? cggLang->ColWidth(lcLanguage) : 0;
    }
    return d;
}

void TPresenceFrm::SetFormData(TFormData *Data)
{
    TStandardForm::SetFormData(Data);
    auto *my = dynamic_cast<TPresenceFormData *>(Data);
    if (!my)
        return;
    for (int c = 0; c < my->TypeWidths.size() && c < cggTypes->ColCount(); ++c)
        cggTypes->SetColWidth(c, my->TypeWidths.at(c));
    FitFilledColumns(cggTypes, true);
    if (cggLang && my->LanguageWidth > 0)
        cggLang->SetColWidth(lcLanguage, my->LanguageWidth);
}
