// The administration-log window: searches the log on the server by organisation area, period,
// object type and events, and shows who changed what, when and how.
#pragma once

#include "shell/kit/standardform.h"

#include <QList>
#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class TAreaFilterFrame;
class TAreaFilterSession;
class TLogList;
class TRQGridFrame;
class TVQConnection;

class TAdminLogFrm : public TStandardForm
{
    Q_OBJECT
public:
    // AreaFilterEnabled: the user has adminLog at view; OfferAll: adminLogGlobal at view (the pseudo
    // area "[All]" first, and chosen when the filter cannot be changed); Elevated: the "Required
    // ticket" column. Session: the areas (null: the program's, AreaFilterSession()); Connection: the
    // REST client (null: the session's).
    struct TOptions
    {
        bool AreaFilterEnabled = false;
        bool OfferAll = false;
        bool Elevated = false;
        TAreaFilterSession *Session = nullptr;
        TVQConnection *Connection = nullptr;
    };

    // The layout kept for the run of the program.
    class TMyFormData : public TFormData
    {
    public:
        int SortColumn = 0;
        bool SortForward = false;
        QList<int> ColWidths; // every column but the last
        QString ClassKey;     // empty: "[All]"
        QList<bool> Events;
        double FromDate = -0.5;
        double ToDate = -0.5;
    };

    explicit TAdminLogFrm(const TOptions &options, QWidget *parent = nullptr);
    ~TAdminLogFrm() override;

    // Raises when the log cannot be read (after the grid's update block has ended).
    void btnSearchClick();
    void cbClassDropDown();
    void dtpFromDateChange();
    void dtpToDateChange();
    // The texts a search sends.
    QString StartText() const;
    QString StopText() const;
    QString EventText() const;

    TFormData *GetFormData() override;
    void SetFormData(TFormData *data) override;

    TAreaFilterFrame *AreaFilter;
    QLabel *lblStart;
    QLabel *lblStop;
    QCheckBox *chkFromDate;
    QCheckBox *chkToDate;
    QDateEdit *dtpFromDate;
    QDateEdit *dtpToDate;
    QLabel *lblClass;
    QComboBox *cbClass;
    QPushButton *btnSearch;
    QGroupBox *gbOp;
    QListWidget *clbEvent;
    TRQGridFrame *cggLog;
    QWidget *pnlNote;
    QLabel *imgNote;
    QLabel *lblNote;

    // The options of the logged-in user (rights and elevated access of the session).
    static TOptions OptionsOfSession();

private:
    TOptions FOptions;
    std::unique_ptr<TLogList> FLog;
    // Column widths of an earlier opening were applied.
    bool FWidthsStored = false;
};
