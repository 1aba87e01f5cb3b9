// The e-mail pattern matching editor: the patterns page (prefix, delimiters, specification, contact-data
// key) and the specifications page (the specifications, the current one's parts and its operator). A new
// store is read each time the window opens; OK saves every change in one transaction, Cancel nothing.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

#include <memory>

class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSplitter;
class QTabBar;
class QTabWidget;
class QWidget;
class TEmailPatternComm;
class TListEditor;
class TMailPattern;
class TMailSpec;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSpecPart;
class TSpinEdit;
class TUdata;

enum TPatternColumn { pacPrefix, pacStart, pacSpec, pacEnd, pacKey };
enum TPartColumn { ptcSub, ptcMin, ptcMax, ptcStore };

class TEmailPatternMatchingForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TEmailPatternMatchingForm(QWidget *Owner = nullptr);
    ~TEmailPatternMatchingForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TEmailPatternComm &Store() const { return *FStore; }
    TListEditor *PatternBinding() const { return FPatternBinding; }
    TListEditor *SpecBinding() const { return FSpecBinding; }
    TListEditor *PartBinding() const { return FPartBinding; }
    // The specification whose parts are shown (none when the blank row is current).
    TMailSpec *CurrentSpec() const { return FShownSpec; }
    // The texts a pattern's cell fails with: "Missing value for ...", or "Invalid value for ..." and the
    // rule's message on the next line; empty for a valid cell.
    QString PatternCellHint(int ACol, int ARow);
    // The part texts typed in "Subspecification": three or more characters between equal quotes lose them.
    static QString StripQuotes(const QString &Text);
    // OK: closes when everything is saved, else shows the first failing pattern cell, else saves.
    bool CloseWithOK();
    // The tab of a hidden page with unsaved changes shows the signal.
    void UpdateTabSignals();
    bool TabSignalShown(int Index) const;
    // Where a tab's signal image lies (in the tab bar), empty without one; the hint at a point of the tab
    // bar: the signal's over its image, else none.
    QRect TabSignalRect(int Index) const;
    QString TabHintAt(const QPoint &Pos) const;
    void MovePart(int Delta);

    QTabWidget *pcTabs;
    QWidget *tsPatterns;
    QWidget *tsSpecs;
    TRQGridFrame *rqgPatterns;
    QLineEdit *edtPrefix;
    QComboBox *cbLSep;
    QComboBox *cbKeySpec;
    QComboBox *cbRSep;
    QComboBox *cbUdataKey;
    TRQGridFrame *rqgSpecs;
    QLineEdit *edtSpec;
    QSplitter *sptSpec;
    QWidget *pnlParts;
    TRQGridFrame *rqgPart;
    QComboBox *cbSpec;
    TSpinEdit *sedMin;
    TSpinEdit *sedMax;
    QPushButton *btnUp;
    QPushButton *btnDown;
    QRadioButton *rbAnd;
    QRadioButton *rbOr;

    static const QString TabSignalHint;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetUpPatterns();
    void SetUpSpecs();
    void SetUpParts();
    void Fill();
    void ShowParts();
    void UpdatePartControls();
    void WalkToFailingCell(int ACol, int ARow);
    QString DuplicateMessage(const TRQObjectList &List, const TRQObject &Obj, const QString &Name,
                             const QString &Caption) const;
    TMailSpec *SelectableSpec(const QString &Name) const;
    TUdata *SubsetKey(const QString &Text) const;
    TMailSpec *OfferedSubSpec(const QString &Name) const;
    bool Unsaved(const TRQObjectList &List) const;
    void FreePart(TRQObject *Obj);

    std::unique_ptr<TEmailPatternComm> FStore;
    // The rows' lists (not owning): the store's objects are added to the store by their constructors.
    std::unique_ptr<TRQObjectList> FPatterns;
    std::unique_ptr<TRQObjectList> FSpecs;
    std::unique_ptr<TRQObjectList> FParts;
    std::unique_ptr<TRQObjectList> FSelectable;
    TListEditor *FPatternBinding = nullptr;
    TListEditor *FSpecBinding = nullptr;
    TListEditor *FPartBinding = nullptr;
    TMailSpec *FShownSpec = nullptr;
    // The tabs' bar, watched for the hint of a tab's signal image (none before it exists).
    QTabBar *FTabBar = nullptr;
    bool FFitted = false;
};
