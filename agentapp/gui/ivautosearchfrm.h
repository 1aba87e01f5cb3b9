// The automatic interaction search of the agent clients, per organisation area: a row per contact type
// with the interaction key searched in, the contact-data key whose value is searched for and a format
// type (taken only once the row has a key). OK is enabled while no row has only one of the two keys; OK
// saves every changed type.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class TOrgArea;

class QComboBox;
class TAreaFilterFrame;
class TListEditor;
class TRQGridFrame;

namespace IVAutomaticSearchU {
class TUdataContactType;
class TUdataFieldList;
} // namespace IVAutomaticSearchU

enum TIVSearchColumn { iscType, iscTarget, iscValue, iscFormat };

class TIVAutomaticSearchFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TIVAutomaticSearchFrm(QWidget *Owner = nullptr);
    ~TIVAutomaticSearchFrm() override;

    IVAutomaticSearchU::TUdataFieldList *Fields() const { return FFields.get(); }
    bool Modified() const;
    // Rows with exactly one of target and value.
    int IncompleteRows() const;
    // Every changed type saved in turn; the failures' messages in Errors (Own: all were the program's own).
    bool Save(QStringList &Errors, bool *Own = nullptr);
    // Delete in the grid on the current cell: the target or value (clearing all three) or the format type.
    void DeleteCell();

    TAreaFilterFrame *AreaFilter = nullptr;
    TRQGridFrame *cggIV = nullptr;
    QComboBox *cbIVKey = nullptr;
    QComboBox *cbIVValue = nullptr;
    QComboBox *cbIVType = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void Load();
    void Fill();
    void UpdateOk();
    QString TargetText(const IVAutomaticSearchU::TUdataContactType &Type) const;
    QString ValueText(const IVAutomaticSearchU::TUdataContactType &Type) const;
    QString FormatText(const IVAutomaticSearchU::TUdataContactType &Type) const;

    std::unique_ptr<IVAutomaticSearchU::TUdataFieldList> FFields;
    TListEditor *FBinding = nullptr;
    bool FFilled = false;
    bool FLoadFailed = false;       // the area's configuration could not be read: no rows
    TOrgArea *FShownArea = nullptr; // the area whose rows the grid shows
};
