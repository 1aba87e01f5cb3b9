// The proactive web rules editor: the rules of one organisation area in two grids, behavioural and
// direct qualification, each in its evaluation order; the URLs and patterns of the current rule beside
// them; the offers panel below. OK (and a change of area) checks the rules and saves them one call per
// rule: deletions first, then the new rules in grid order, then the changed ones.
#pragma once

#include "shell/kit/standardform.h"

#include <QPoint>
#include <QString>

#include <memory>

class QComboBox;
class QLineEdit;
class QMenu;
class QAction;
class QPainter;
class QPalette;
class QRect;
class QColor;
class QSplitter;
class QTabWidget;
class QWidget;
class TAreaFilterFrame;
class TGridRowMoveFrame;
class TListEditor;
class TPrefixEdit;
class TProactiveRule;
class TProactiveRuleList;
class TQualificationType;
class TRQGridFrame;
class TRQObject;
class TSpinEdit;
class TWebID;

// Columns of the behavioural grid; the direct grid has the first four, then delay and comment.
enum TProactiveAutoColumn { pacOrder, pacName, pacGuiName, pacActive, pacPercent, pacType, pacX, pacY, pacDelay, pacComment };
enum TProactiveDirectColumn { pdcDelay = 4, pdcComment = 5 };
enum TProactiveUrlColumn { pucOrder, pucType, pucUrl };

class TProactiveForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TProactiveForm(QWidget *Owner = nullptr);
    ~TProactiveForm() override;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;
    void done(int Result) override;

    TProactiveRuleList *Rules() const { return FRules.get(); }
    // The rule of the current row of the visible tab's grid; null.
    TProactiveRule *CurrentRule() const;
    // The grid a rule is shown in by its qualification kind.
    TRQGridFrame *GridOf(const TProactiveRule *Rule) const;
    // The first failure of a rule's check ("" when it passes).
    QString CheckRule(const TProactiveRule &Rule) const;
    // The save of OK and the area change; true when everything is saved.
    bool SaveChanges();
    // The rules of the filter's area, both grids and the URLs refilled.
    void LoadArea();
    // The caption of the go-to item for the current URL row, and whether it may open.
    QString GoCaption() const;
    bool CanGo() const;
    // Opens the current row's URL (only an http or https page).
    bool GoToUrl();

    // Ordering by dragging: the data of a dragged rule row, whether a rule may be dropped on a data row of a
    // grid (-1: below the last row), and the drop. The mouse starts a drag once it moved by the system's
    // drag distance with the left button held on a rule row.
    static QString RuleMimeType() { return QStringLiteral("application/x-quor-proactive-rule"); }
    void BeginRuleDrag(TProactiveRule *Rule) { FDragRule = Rule; }
    TProactiveRule *DraggedRule() const { return FDragRule; }
    bool CanDropRule(TRQGridFrame *Target, int Row) const;
    void DropRule(TRQGridFrame *Target, int Row);

    TAreaFilterFrame *affArea;
    QSplitter *sptURL;
    QTabWidget *pcRules;
    QWidget *tsAuto;
    QWidget *tsDirect;
    TRQGridFrame *rqgAuto;
    TRQGridFrame *rqgDirect;
    TGridRowMoveFrame *gmfAuto;
    TGridRowMoveFrame *gmfDirect;
    QWidget *pnlURL;
    TRQGridFrame *rqgURLs;
    TGridRowMoveFrame *gmfURL;
    QAction *pmiGo;
    QWidget *pnlOffers;
    TPrefixEdit *edtAShortName;
    TPrefixEdit *edtDShortName;
    QLineEdit *edtARuleName;
    QLineEdit *edtDRuleName;
    TSpinEdit *sedPercent;
    QComboBox *cbQType;
    TSpinEdit *sedX;
    TSpinEdit *sedY;
    TSpinEdit *sedAPredelay;
    TSpinEdit *sedDPredelay;
    QLineEdit *edtAComment;
    QLineEdit *edtDComment;
    QLineEdit *edtURL;

    // The offers panel: the five offer forms of the current rule, their routing per offer kind, the custom
    // offer's entrance and the order of chat and callback.
    QWidget *pnlForms;
    TRQGridFrame *rqgForms;
    QLineEdit *edtOfferID;
    TSpinEdit *sedLifetime;
    QWidget *pnlOfferDetail;
    TRQGridFrame *rqgDestination;
    QComboBox *cbEntrance;
    QComboBox *cbErrand;
    QComboBox *cbDomain;
    QComboBox *cbEvalConstr;
    TSpinEdit *sedEvalVal1;
    TSpinEdit *sedEvalVal2;
    QComboBox *cbCustomEntr;
    class QCheckBox *chChatFirst;
    // The combination of each forms row and the type of each destination row, in the order shown.
    QList<int> FormRowCombos() const;
    QList<int> DestinationRowTypes() const;
    bool ChatFirstShown() const { return FChatFirst; }
    QSplitter *sptOffer;
    // The connector from the selected forms row to its target, painted on the splitter (Rect: the
    // splitter handle's area); false when nothing is drawn.
    bool PaintConnector(QPainter &Painter, const QRect &Rect);
    // The target rows' span in the handle's coordinates for the selected forms row; empty when none.
    QRect ConnectorTarget() const;
    QRect ConnectorSource() const;
    // The outline colour: the highlight, or its blend with the button text when it is close to the
    // splitter's colour.
    static QColor ConnectorOutline(const QPalette &Palette);

protected:
    void showEvent(QShowEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetUpRuleGrid(TRQGridFrame *Grid, bool Behavioural);
    void SetUpUrlGrid();
    void FitRuleColumns();
    // The rules shown and the URLs each as wide as their columns need, the window growing for them.
    void WidenUrlPane();
    void RestorePageWidth();
    void RestoreTopHeight();
    static int NeededGridWidth(TRQGridFrame *Grid);
    void WidenRoutingPane();
    // The window as wide as its panes need: at its first showing that is its own width; later (another
    // area's rules, another rule's routing) the width from before is the one kept for the next opening.
    void GrowToWidth(int Width);
    void AttachSplitter();
    void SetUpOffers();
    void OffersRefresh();
    void UpdateOfferStates();
    void DimDestinationSelection();
    void SizeOffersPanel();
    void FillCustomEntrances();
    void ShowChatFirst(bool Value);
    TRQObject *NewRule(bool Behavioural);
    // The behavioural qualification type of this key; null when there is none.
    TQualificationType *BehaviouralType(const QString &Key) const;
    void RuleSelected();
    void FillUrls();
    void Renumber(TRQGridFrame *Grid);
    void RenumberUrls();
    void FreeRule(TRQObject *Obj);
    QString ShortNameMessage(const TRQObject &Obj, const QString &Typed) const;
    bool SelectRule(TProactiveRule *Rule);

    std::unique_ptr<TProactiveRuleList> FRules;
    TListEditor *FAutoBinding = nullptr;
    TListEditor *FDirectBinding = nullptr;
    TListEditor *FUrlBinding = nullptr;
    std::unique_ptr<class TRQObjectList> FUrlRows;
    int FNextPosition = 0;
    bool FLoading = false;
    bool FWidthsStored = false;
    bool FChatFirst = false;
    bool FFiltering = false;
    bool FOffersSized = false;
    // The first showing's layout done: the window grows for texts from here on.
    bool FFirstLaidOut = false;
    // The page control's width kept from the last opening, put back once the window has its size.
    int FStoredPageWidth = 0;
    int FStoredFormsWidth = -1;
    // The top panel's height kept from the last opening, given back through the window's height.
    int FStoredTopHeight = 0;
    TProactiveRule *FDragRule = nullptr;
    TProactiveRule *FPressRule = nullptr;
    QPoint FPressPos;
    TListEditor *FFormsBinding = nullptr;
    TListEditor *FDestBinding = nullptr;
    std::unique_ptr<class TRQObjectList> FFormRows;
    std::unique_ptr<class TRQObjectList> FDestRows;
    // Without a current rule (or with a deleted one) the offer and routing rows show this empty rule's
    // forms and destinations: the fixed rows stay, their cells empty and locked.
    std::unique_ptr<TProactiveRule> FNoRule;
};
