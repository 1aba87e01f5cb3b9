// The two contact-data windows the agent client shows for a campaign's records: each window's name and
// the campaign's keys it shows, in order, with their lines and whether the agent may edit them.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QString>

class IBatchCall;
class IBatchCallList;
class TCampaign;

// One key of one window (key name the contact-data key, display name its caption).
class TCampaignAUdataUdata : public TRQObject
{
public:
    TCampaignAUdataUdata(const QString &Name = QString(), const QString &GuiName = QString());
    QString ClassName() const override { return QStringLiteral("TCampaignAUdataUdata"); }
    QString GetDisplayText() const override;

    bool Edit() const { return FEdit; }
    void SetEdit(bool Value);
    // The key's type is "write": only then may it get edit.
    bool CanEdit() const { return FCanEdit; }
    void SetCanEdit(bool Value) { FCanEdit = Value; }
    // 1..9.
    int Lines() const { return FLines; }
    void SetLines(int Value);
    int Position() const { return FPosition; }
    void SetPosition(int Value);
    int WindowNo() const { return FWindowNo; }
    void SetWindowNo(int Value);

    void Assign(const TRQObject &Template) override;
    // CampaignRQAUdataAdd2.
    void BatchAdd(IBatchCallList *Batch) override;

private:
    bool FEdit = false;
    bool FCanEdit = false;
    int FLines = 1;
    int FPosition = 0;
    int FWindowNo = 0;
};

// One window (key name its number, display name its name; owner the campaign).
class TCampaignAUdata : public TRQObject
{
public:
    explicit TCampaignAUdata(TCampaign *Campaign = nullptr);
    ~TCampaignAUdata() override;
    QString ClassName() const override { return QStringLiteral("TCampaignAUdata"); }
    TCampaign *Campaign() const;
    // The number (-1 when the key name is none).
    int WindowNo() const;
    // The keys shown, in display order (owned), and the campaign's other keys (owned).
    TRQObjectList &Selected() { return FSelected; }
    const TRQObjectList &Selected() const { return FSelected; }
    TRQObjectList &Available() { return FAvailable; }
    const TRQObjectList &Available() const { return FAvailable; }

    // Places Key (taken out of the available keys) on the 1-based row, the key there going back; without
    // a key the row's key goes back. The window is changed either way.
    void SetKey(int Row, TCampaignAUdataUdata *Key);
    // Exchanges the selected key at Index with the one Distance places away.
    void MoveKey(int Index, int Distance);
    // A saved window with a changed key becomes changed.
    void MarkChangedByKeys();

    void BatchAdd(IBatchCallList *Batch) override { BatchMod(Batch); }
    // The name, the delete of the window's keys on the server, then every shown key in order.
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    void SetSaved() override;

private:
    TRQObjectList FSelected;
    TRQObjectList FAvailable;
};

// The windows of one campaign (owned; the campaign is not).
class TCampaignAUdataList : public TRQObjectList
{
public:
    TCampaignAUdataList();
    ~TCampaignAUdataList() override;
    QString ClassName() const override { return QStringLiteral("TCampaignAUdataList"); }
    TCampaign *Campaign() const { return FCampaign; }
    // Loads when the campaign differs.
    void SetCampaign(TCampaign *Campaign);
    // Frees the windows and reads them again (one bundle of three calls).
    void Load();
    TCampaignAUdata *GetItem(int Index) const { return static_cast<TCampaignAUdata *>(GetRQObject(Index)); }
    TCampaignAUdata *FindWindow(int No) const;
    // Saves every unsaved window, each in a transaction of its own; the failures of all are raised
    // together as one message.
    void SaveWindows();

private:
    void LoadWindows(const IBatchCall &Call);
    void LoadKeys(const IBatchCall &Call);
    void LoadWindowKeys(const IBatchCall &Call);
    TCampaign *FCampaign = nullptr;
};
