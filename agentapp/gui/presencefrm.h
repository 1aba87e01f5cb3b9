// "Activities": the agent activities of one organisation area with their limits (and, for one UC system
// type, their names in the client languages), and the area's activity settings. OK saves; Cancel closes
// without asking; another area asks first.
#pragma once

#include "base/datetime.h"
#include "shell/kit/standardform.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class TAreaFilterFrame;
class TLanguage;
class TLanguageList;
class TListEditor;
class TPresenceSettings;
class TPresenceType;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSpinEdit;

class TPresenceFrm : public TStandardForm
{
    Q_OBJECT
public:
    enum { colId = 0, colName = 1, colUc = 2, colHard = 3 };
    enum { lcLanguage = 0, lcName = 1 };

    explicit TPresenceFrm(QWidget *Owner = nullptr);
    ~TPresenceFrm() override;

    // Whole units (1 minute, hour or day) from Today 00:00 to 2037-01-01 00:00, at least 1 and at most 9999.
    static int DurationMaximum(int Unit, TDateTime Today);

    QString UcType() const { return FUcType; }
    TPresenceSettings *Settings() const { return FSettings.get(); }
    TLanguageList *Languages() const { return FLanguages.get(); }
    TPresenceType *Current() const;
    TListEditor *Binding() const { return FBinding; }
    // The languages shown in the language grid.
    TRQObjectList &LanguageRows() { return *FLangRows; }

    // Saves when anything changed: false keeps the window (or the area).
    bool Save();
    void LoadArea();
    void DeleteCurrent();
    // Adds a row for the language (as choosing it in the blank row's cbLang does) and opens its name editor.
    void AddLanguage(TLanguage *Language);
    // Delete in the language grid: the name column clears the name, the language column asks.
    void DeleteLanguageCell(int ACol, int ARow);

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TAreaFilterFrame *AreaFilter;
    QLabel *lblSettings;
    QCheckBox *chDialogWhenPaus;
    QCheckBox *chLogoutNoMsg;
    QLabel *lblLogoutDefault;
    QComboBox *cbLogoutDefault;
    QGroupBox *gbMaxPauseGlobal;
    QCheckBox *chManualGlobal;
    TSpinEdit *sedManualGlobal;
    QCheckBox *chNoAnswerGlobal;
    TSpinEdit *sedNoAnswerGlobal;
    QCheckBox *chOtherGlobal;
    TSpinEdit *sedOtherGlobal;
    TRQGridFrame *cggTypes;
    QLineEdit *edtGuiName;
    QLineEdit *edtMapID;
    QPushButton *btnDel;
    QTabWidget *pcDetails;
    QWidget *tsTypeSettings;
    QWidget *tsLang;
    QGroupBox *gbAllowing;
    QCheckBox *chQueue;
    QCheckBox *chInquiry;
    QCheckBox *chPrivate;
    QCheckBox *chLogout;
    QGroupBox *gbDuration;
    QRadioButton *rbUnlimited;
    QRadioButton *rbLimited;
    TSpinEdit *sedDuration;
    QComboBox *cbUnit;
    QCheckBox *chLimitPause;
    TSpinEdit *sedMaxPause;
    QLabel *lblMinutes;
    TRQGridFrame *cggLang;
    QComboBox *cbLang;
    QLineEdit *edtLocalisedName;

private:
    void SetUpSettings(QWidget *Parent);
    void SetUpTypes(QWidget *Parent);
    void SetUpDetails(QWidget *Parent);
    void SetUpLanguages(QWidget *Parent);
    void FillSettings();
    void FillLogoutDefaults();
    void FillLanguages();
    // The languages without a row (and Own, the row's own language, chosen) into cbLang; the blank row
    // follows whether any language is left to add.
    void FillLangCombo(const TLanguage *Own = nullptr);
    void LanguageChanged();
    bool HasName(const TLanguage *Language) const;
    int FreeLanguageCount() const;
    // An added row takes another language; the previous one is offered again.
    void SwapLanguage(TLanguage *Was, TLanguage *Chosen);
    void ShowDetails();
    void UpdateDurationStep();
    void UpdateEnabled();
    void UpdateHints();
    void Changed();
    QString NameMessage(const TRQObject &Obj, const QString &Name) const;

    QString FUcType;
    QString FUcCaption;
    std::unique_ptr<TLanguageList> FLanguages;
    std::unique_ptr<TPresenceSettings> FSettings;
    std::unique_ptr<TRQObjectList> FLangRows;
    QList<TLanguage *> FAddedLanguages;
    TListEditor *FBinding = nullptr;
    TListEditor *FLangBinding = nullptr;
    int FUpdating = 0;
    // Which column of the language grid the last change wrote.
    bool FLangWritten = false;
    bool FNameWritten = false;
};
