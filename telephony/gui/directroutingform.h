// The window "Direct routing prefixes": the ordered rows of area, number or interval, prefix and
// description that the service node routes by; rows moved with the buttons at the right. Saved on OK.
#pragma once

#include "telephony/gui/servicenodeedits.h"

class QComboBox;
class QLineEdit;
class TDirectRouting;
class TDirectRoutingList;
class TGridRowMoveFrame;
class TRQGridFrame;
class TRQObject;

class TDirectRoutingForm : public TServiceNodeForm
{
    Q_OBJECT
public:
    explicit TDirectRoutingForm(QWidget *Owner = nullptr);
    ~TDirectRoutingForm() override;

    enum TColumn { drArea = 0, drNumber, drPrefix, drDescr, drCount };

    TRQGridFrame *rqgRows = nullptr;
    TGridRowMoveFrame *rmfMove = nullptr;
    QComboBox *cbArea = nullptr;
    QLineEdit *edtNumber = nullptr;
    QLineEdit *edtPrefix = nullptr;
    QLineEdit *edtDescr = nullptr;

    // Null when the read failed.
    TDirectRoutingList *List() const { return FList; }
    TDirectRouting *RowObject(int Row) const;
    QStringList RowTexts(const TDirectRouting *Row) const;
    // 0 valid, 1 invalid, 2 missing.
    int ValidateCell(int Col, int Row) const;
    QString CellHint(int Col, int Row) const;
    // The typed number as the number editor keeps it: digits, one "-" from the sixth character on.
    static QString KeepNumberChars(const QString &Text, int &Caret);

    bool Save();
    void done(int Result) override;

private:
    void BuildGrid();
    void Fill();
    void RefreshRow(int Row);
    void EditLeft(int Col, int Row, const QString &OldVal, const QString &NewVal);
    // The row's object, made for the first valid value of a row without one.
    TDirectRouting *ObjectFor(int Row);
    void SyncListOrder();
    void DropEmptyRows();
    void EditFirstInvalid(int Row);
    void Refuse(int Col, int Row, const QString &OldVal, const QString &NewVal, const QString &Err);
    TRQObject *ChosenArea() const;

    TDirectRoutingList *FList = nullptr;
};
