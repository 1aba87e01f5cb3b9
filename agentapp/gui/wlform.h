// The agent clients' waiting lists per organisation area and contact type: the column layout in a
// one-row table (keys chosen in cbUdata, columns dragged to another place or width) and, in the domain
// view, the type's queues, each with the type's layout or one of its own.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TAreaFilterFrame;
class TListEditor;
class TRQGridFrame;
class TWLCols;
class TWLContactType;
class TWLContactTypeList;
class TWLException;

class TWLFrm : public TStandardForm
{
    Q_OBJECT
public:
    static constexpr int DomainViewMinHeight = 300;

    explicit TWLFrm(QWidget *Owner = nullptr);
    ~TWLFrm() override;

    TWLContactTypeList *Types() const { return FTypes.get(); }
    TWLContactType *CurrentType() const { return FType; }
    TWLCols *ShownLayout() const { return FShown; }
    bool DomainView() const { return FDomainView; }
    // The grid's column widths into the shown layout's keys.
    void TakeOverWidths();
    // The key editor over column Col of the layout; leaving it (Apply: not by Escape).
    void OpenKeyEditor(int Col);
    void CloseKeyEditor(bool Apply);
    // Moves a layout column as dragging its header does.
    void MoveColumn(int From, int To);
    void EnterDomainView();
    void ShowDefaultView();
    // Saves the current type; false with the message in Error.
    bool Save(QString &Error);

    QLabel *lblContactSourceType = nullptr;
    QLabel *lblWidthHelp = nullptr;
    QLabel *lblSortHelp = nullptr;
    QComboBox *cbContactSourceType = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    QTableWidget *sgUdata = nullptr;
    QComboBox *cbUdata = nullptr;
    TRQGridFrame *cggDomains = nullptr;
    QPushButton *btnExceptions = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    void LoadArea();
    void ShowType();
    void ShowLayout(TWLCols *Layout, bool Enabled);
    void FillDomains();
    void RequestShowDomain();
    void ShowCurrentDomain();
    bool AskSave();
    void RevertType();
    void FixDefaultHeight();

    std::unique_ptr<TWLContactTypeList> FTypes;
    TWLContactType *FType = nullptr;
    TWLCols *FShown = nullptr;
    TListEditor *FDomainBinding = nullptr;
    bool FDomainView = false;
    bool FShowPending = false;
    bool FMoving = false;
    int FEditCol = -1;
    int FExtraWidth = 100;
};
