// "Canned responses": the quick texts of one organisation area with their acronyms, their bodies with
// macros in a rich-text editor and the sub areas they are limited to. OK and every close but Cancel save
// without asking; another area asks first.
#pragma once

#include "base/datetime.h"
#include "shell/kit/standardform.h"

#include <functional>
#include <memory>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QSplitter;
class TAreaFilterFrame;
class TListEditor;
class TQTEditor;
class TQTMacro;
class TQTManager;
class TQuicktext;
class TRQGridFrame;
class TRQObject;
class TSelListFrame;

class TQuickTextForm : public TStandardForm
{
    Q_OBJECT
public:
    enum { colName = 0, colUser = 1, colTime = 2 };

    explicit TQuickTextForm(QWidget *Owner = nullptr);
    ~TQuickTextForm() override;

    // The time of a change relative to Now: another century "yyyymmdd ", another year "yymmdd ", another
    // month "m/d ", then the time "hh:nn:ss".
    static QString TimeText(TDateTime Time, TDateTime Now);
    // The hint of a macro written as its value text: "display name (type name)".
    QString MacroHint(const QString &Text) const;

    TQTManager *Manager() const { return FManager.get(); }
    TListEditor *Binding() const { return FBinding; }
    int Right() const { return FRight; }
    TQuicktext *Current() const;
    bool Editable() const;

    // The editor's text into the current quick text (when it was modified).
    void StoreBody();
    // Saves every quick text by its state; Ask puts the question first. False keeps the window or area.
    bool Save(bool Ask);
    void InsertClick(TQTMacro *Macro);
    void btnDupClick();
    // The insert menu's state as the pop-up shows it.
    void pumTextPopup();
    void Find();
    void Replace();
    // The find and replace prompt (replaceable for tests): the text to find and, with WithReplace, what
    // replaces it; false when cancelled.
    std::function<bool(QString &FindText, QString &ReplaceText, bool WithReplace)> FindPrompt;

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *cggQTexts;
    QLineEdit *edtAcronym;
    QWidget *pnlButtons;
    QPushButton *btnDup;
    QAction *miDup;
    QSplitter *splMain;
    QSplitter *splRight;
    TQTEditor *Editor;
    QLabel *lblSubAreas;
    TSelListFrame *slfSubAreas;
    QMenu *pumText;
    QMenu *miUdata;
    QMenu *miInfo;
    QMenu *miSys;
    QAction *actCut;
    QAction *actCopy;
    QAction *actPaste;
    QAction *actSelectAll;
    QAction *actUndo;
    QAction *actFind;
    QAction *actReplace;

private:
    void SetUpGrid();
    void SetUpEditor(QWidget *Parent);
    void GiveMacroNames();
    void UpdateCatalogueNames();
    void BuildInsertMenu();
    void FillSubMenu(QMenu *Menu, int Type);
    void LoadArea();
    void OfferFoundSubAreas();
    void FillGrid();
    void CurrentRowChanged();
    void SubAreasChanged();
    bool Shows(const TRQObject &Obj) const;
    bool CanUnselect(TRQObject *SubArea) const;
    void AfterSave();
    TQuicktext *NewQuicktext(const QString &Acronym);

    std::unique_ptr<TQTManager> FManager;
    TListEditor *FBinding = nullptr;
    TQuicktext *FShown = nullptr;
    int FRight = 3;
    bool FFilling = false;
    bool FHasUdataNames = false;
};
