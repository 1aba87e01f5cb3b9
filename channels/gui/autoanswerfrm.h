// The automatic-answer editor: the choice page (always, never or by conditions, the conditions grid
// and the catch-all answer) and the text page (the named answers, their text, the general settings).
// Each page is saved on its own: Apply, OK, or Yes to the question before leaving it.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class QToolButton;
class QWidget;
class TAnswer;
class TAutoAnswer;
class TListEditor;
class TRQGridFrame;
class TRQObject;

enum TConditionColumn { cocKey, cocValue, cocAnswer };

class TAutoAnswerForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TAutoAnswerForm(QWidget *Owner = nullptr);
    ~TAutoAnswerForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

    TAutoAnswer *Model() const { return FModel; }
    TListEditor *Binding() const { return FBinding; }
    TAnswer *ShownAnswer() const { return FShown; }
    bool MemoModified() const { return FMemoModified; }
    // The current page has changes not sent.
    bool PageUnsaved() const;
    // Saves the current page; true when it went (or nothing was to be saved).
    bool SavePage();
    // Everything read again from the server.
    void Load();

    QTabWidget *pgcAutoAnswer;
    QWidget *tsChoice;
    QWidget *tsEdit;
    QRadioButton *rbAnswerTypeAlways;
    QComboBox *cbAlwaysAnswerAnswer;
    QRadioButton *rbAnswerTypeNever;
    QRadioButton *rbAnswerTypeCondition;
    QGroupBox *gbAnswerTypeCondition;
    TRQGridFrame *rqgTypeCondition;
    QComboBox *cbCondUdataKey;
    QLineEdit *edtCondValue;
    QComboBox *cbCondAnswer;
    QCheckBox *chUseDefaultAnswer;
    QComboBox *cbDefaultAnswer;
    QComboBox *cbShowAutoAnswer;
    QPushButton *btnAddAutoAnswer;
    QPushButton *btnDelAutoAnswer;
    QPlainTextEdit *memAutoAnswer;
    QToolButton *pbnOpen;
    QToolButton *pbnSave;
    QGroupBox *gbGeneralSettings;
    QCheckBox *chIncludeOrgText;
    QRadioButton *rbIncludeFirst;
    QRadioButton *rbIncludeLast;
    QLabel *lblIncludePrefix;
    QLineEdit *edtPrefix;
    QPushButton *btnApply;
    QFileDialog *dlgOpen;
    QFileDialog *dlgSave;

private:
    void SetUpGrid();
    void FillGrid();
    void RefillAnswerLists();
    void ShowAnswerText();
    void UpdateApply();
    // The question before leaving the page's changes: true to go on. Reload: No discards by loading.
    bool AskSave(bool Reload);
    bool SaveChoicePage();
    bool SaveEditPage();
    void TypeClicked();
    void IncludeClicked();
    void ShowAnswerChanged();
    void AddAnswerClicked();
    void DelAnswerClicked();
    void MemoChanged();
    void SetMemoModified(bool Modified);
    void OpenFile();
    void SaveFile();
    void PageChanged(int Index);
    TAnswer *AnswerByName(const QString &Name) const;
    QString CellHint(const TRQObject &Obj, int ACol) const;

    TAutoAnswer *FModel = nullptr;
    TListEditor *FBinding = nullptr;
    TAnswer *FShown = nullptr;
    QString FMemoText;
    bool FMemoModified = false;
    bool FFilling = false;
    int FPage = 0;
};
