// The guide dialog of the information guides: a new guide's name and up to five search keys, or an
// existing guide's name (its keys shown read-only).
#pragma once

#include "shell/kit/standardform.h"

class QComboBox;
class QLabel;
class QLineEdit;
class TGuide;
class TRQGridFrame;
class TRQObject;
class TUdata;
class TUdataList;

class TInformationGuideAddFrm : public TStandardForm
{
    Q_OBJECT
public:
    static constexpr int NameMaxLength = 30;
    static constexpr int MaxKeys = 5;

    explicit TInformationGuideAddFrm(QWidget *Owner = nullptr);
    ~TInformationGuideAddFrm() override;

    // "Create new guide": a new guide of the area with keys from Keys; the guide when OK ended it (the
    // caller owns it), else nothing.
    static TGuide *CreateGuide(QWidget *Owner, TRQObject *OrgArea, const TUdataList &Keys);
    // "Edit guide": the modal result.
    static int EditGuide(QWidget *Owner, TGuide *Guide);

    // Set up without running (the two above use them; tests too).
    void PrepareCreate(TRQObject *OrgArea, const TUdataList &Keys);
    void PrepareEdit(TGuide *Guide);
    TGuide *Guide() const { return FGuide; }
    // The keys on the rows, in order.
    QList<const TUdata *> ChosenKeys() const;
    bool NameValid() const;

    QLabel *lblGuiName = nullptr;
    QLineEdit *edtGuiName = nullptr;
    TRQGridFrame *cggKeys = nullptr;
    QComboBox *cbKeys = nullptr;

    void done(int Result) override;

private:
    void ShowGuide();
    void UpdateState();
    void cbKeysEnter(int Row);
    void cbKeysExit(int Row);
    void DeleteKeyRow(int Row);
    const TUdata *KeyByName(const QString &Name) const;
    bool CloseQuery();

    TGuide *FGuide = nullptr;
    bool FOwnsGuide = false;
    bool FCreating = false;
    const TUdataList *FKeys = nullptr;
};
