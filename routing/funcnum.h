// Function numbers: telephone numbers in canonical international form ("+" and digits) that belong to
// an organisation area, each with a description.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class TOrgArea;

class TFuncNum : public TRQObject
{
public:
    // Number is key and display name; Id 0 until the server assigned one.
    explicit TFuncNum(const QString &Number = QString(), TOrgArea *OrgArea = nullptr, int Id = 0,
                      bool AsNew = true);

    QString ClassName() const override { return QStringLiteral("TFuncNum"); }
    int GetId() const override { return FId; }
    void SetId(int Id) override;
    // The number, as key and display name.
    void SetGuiName(const QString &Number) override;
    QString Comment() const { return FComment; }
    void SetComment(const QString &Text);

    // The canonical telephone-number check.
    static bool ValidGuiName(const QString &Name);
    static bool ValidGuiName(const QString &Name, QString &Err);
    static bool ValidGuiName(const QString &Name, TSyntaxErrorInfo &Err);
    bool CheckGuiName(const QString &Name, QString &Err) const override { return ValidGuiName(Name, Err); }

    QString GetLogClassName() const override { return QStringLiteral("functionNumber"); }
    QString GetLogName() const override { return GuiName(); }
    QString GetLogGuiDescription() const override { return QString(); }

    // One call of its own; a refused one raises ERQDatabaseException, the number keeping its state.
    using TRQObject::SaveToDB;
    void SaveToDB(bool Reset) override;
    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchModDone(IBatchCall &Call) override;
    void BatchDel(IBatchCallList *Batch) override;
    void BatchDelDone(IBatchCall &Call) override;

private:
    int FId = 0;
    QString FComment;
};

class TFuncNumList : public TRQObjectList
{
public:
    TFuncNumList();
    ~TFuncNumList() override;
    TFuncNumList(const TFuncNumList &) = delete;
    TFuncNumList &operator=(const TFuncNumList &) = delete;
    // Frees the numbers, then reads the area's (FunctionNumberGet).
    void LoadFromDB(TOrgArea *OrgArea);
    TFuncNum *GetItem(int Index) const { return static_cast<TFuncNum *>(GetRQObject(Index)); }
    // The number of the list (deleted ones included) that has this number, other than Except.
    TFuncNum *FindNumber(const QString &Number, const TRQObject *Except = nullptr) const;
};
