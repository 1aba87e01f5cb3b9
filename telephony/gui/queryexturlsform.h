// The window "URLs for external query calls": the HTTPS addresses IVR query calls may call, each with a
// description. Saved on OK; closing otherwise asks when something changed.
#pragma once

#include "telephony/gui/servicenodeedits.h"

class QLineEdit;
class TPrefixEdit;
class TQueryCallExtUrl;
class TQueryCallExtUrlList;
class TRQGridFrame;

class TQueryCallExtUrlsForm : public TServiceNodeForm
{
    Q_OBJECT
public:
    explicit TQueryCallExtUrlsForm(QWidget *Owner = nullptr);
    ~TQueryCallExtUrlsForm() override;

    enum TColumn { ucUrl = 0, ucDescr, ucCount };
    static constexpr int DescrTypedLength = 30;

    TRQGridFrame *rqgUrls = nullptr;
    TPrefixEdit *edtURL = nullptr;
    QLineEdit *edtDescr = nullptr;

    TQueryCallExtUrlList *Urls() const { return FUrls; }
    TQueryCallExtUrl *UrlOfRow(int Row) const;
    // 0 valid, 1 invalid, 3 not unique.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;
    bool Pending() const;

    void done(int Result) override;

private:
    void BuildGrid();
    void RefreshRow(int Row);
    bool Taken(const TQueryCallExtUrl *Own, const QString &Address) const;
    void UrlLeft(int Row, const QString &OldVal);
    void DescrLeft(int Row, const QString &OldVal, const QString &NewVal);
    void EditFirstInvalid(int Row);
    // One bundle of every row (Mode as the grid frame's save); false keeps the window.
    bool SaveRows(int Mode);

    TQueryCallExtUrlList *FUrls = nullptr;
    int FDescrLimit = DescrTypedLength;
};
