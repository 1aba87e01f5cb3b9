// The administration-log window: searches the log on the server by organisation area, period,
// object type and events, and shows who changed what, when and how.
#pragma once

#include "shell/kit/standardform.h"

#include <QString>

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QListWidget;
class QPushButton;
class QWidget;
class TLogList;
class TRQGridFrame;
class TRQObject;
class TVQConnection;

class TAdminLogFrm : public TStandardForm
{
    Q_OBJECT
public:
    // areaFilterEnabled: the user has adminLog at view; offerAll: adminLogGlobal at view (the pseudo
    // area "[All]" first); elevated: the "Required ticket" column; areas: (key, display) pairs.
    struct TOptions
    {
        bool AreaFilterEnabled = false;
        bool OfferAll = false;
        bool Elevated = false;
        QList<QPair<QString, QString>> Areas;
        TVQConnection *Connection = nullptr;
    };
    explicit TAdminLogFrm(const TOptions &options, QWidget *parent = nullptr);
    ~TAdminLogFrm() override;

    void btnSearchClick();
    // The texts a search sends (tests).
    QString StartText() const;
    QString StopText() const;
    QString EventText() const;

    QComboBox *AreaFilter;
    QCheckBox *chkFromDate;
    QCheckBox *chkToDate;
    QDateEdit *dtpFromDate;
    QDateEdit *dtpToDate;
    QComboBox *cbClass;
    QPushButton *btnSearch;
    QListWidget *clbEvent;
    TRQGridFrame *cggLog;
    QWidget *pnlNote;
    QLabel *lblNote;

    // The options the window was opened with for this user (the session's rights and areas).
    static TOptions OptionsOfSession();

protected:
    void hideEvent(QHideEvent *event) override;

private:
    void StoreLayout();
    TOptions FOptions;
    std::unique_ptr<TLogList> FLog;
    std::unique_ptr<TRQObject> FAllArea;
};
