// The interaction keys of the agent clients' interaction view, per organisation area and contact type:
// the source key that fills each interaction key and its format type. A format type without source key
// keeps OK disabled; changing the type or the area asks to save first.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QComboBox;
class QLabel;
class TAreaFilterFrame;
class TListEditor;
class TRQGridFrame;
class TRQObjectList;

namespace InteractionViewU {
class TUdataContactType;
class TUdataFieldList;
class TIVUdataUdata;
} // namespace InteractionViewU

enum TIVColumn { ivcDBName, ivcName, ivcSource, ivcFormat };

class TInteractionViewFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TInteractionViewFrm(QWidget *Owner = nullptr);
    ~TInteractionViewFrm() override;

    InteractionViewU::TUdataFieldList *Fields() const { return FFields.get(); }
    InteractionViewU::TUdataContactType *CurrentType() const { return FType; }
    // Rows whose format type is set while the source key is empty.
    int IncompleteRows() const;
    bool Save(QString &Error, bool *Own = nullptr);

    QLabel *lblContactSourceType = nullptr;
    QComboBox *cbContactSourceType = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    TRQGridFrame *cggIV = nullptr;
    QComboBox *cbIVKeys = nullptr;
    QComboBox *cbIVTypes = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Fill();
    void UpdateOk();
    bool AskSave();
    QString SourceText(const InteractionViewU::TIVUdataUdata &Key) const;
    QString FormatText(const QString &FormatType) const;

    std::unique_ptr<InteractionViewU::TUdataFieldList> FFields;
    std::unique_ptr<TRQObjectList> FRows;
    InteractionViewU::TUdataContactType *FType = nullptr;
    TListEditor *FBinding = nullptr;
};
