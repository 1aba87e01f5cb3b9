// The service node's SIP trunks: the connections to a PBX or an operator's network, each with its type,
// default and billing-number flags, a SIP URI prefix, the call parameters four SIP headers take their
// numbers from, its IVR pool, free-form options ("key~kind~value" triples) and billing numbers
// ("~"-joined). Kept in the IVR database, reached through stored procedures only.
#pragma once

#include "model/xkqobject.h"

#include <QList>
#include <QString>

#include <memory>

class TCallParameter;
class TCallParamList;
class TCallParamStore;
class TIvrPool;
class TIvrPoolList;
class TSipTrunk;
struct TSyntaxErrorInfo;

enum TSipTrunkType : quint8 { sttPbx = 0, sttOperator = 1 };
// 0 free key, then the four header keys.
enum TSipOptionKey : quint8 { sokFree = 0, sokFrom = 1, sokPai = 2, sokDiversion = 3, sokRpid = 4 };
enum TSipOptionKind : quint8 { sokString = 0, sokCpReference = 1 };

// "sipheader_from_nr", ... for 1 to 4; empty for a free key.
QString SipOptionKeyText(int Key);
// The predefined key a text names, without regard to case; sokFree for any other.
int SipOptionKeyOf(const QString &Text);
QString SipOptionKindText(int Kind);

// A value of a string option: "anonymous", one of the "$incoming_..." keywords or an international
// number without "+". Err gets the message (with a second line naming the one keyword that could
// follow) and the 1-based position.
bool CheckHeaderValue(const QString &Value, TSyntaxErrorInfo &Err);
// The six values offered for a string option, "anonymous" first.
const QStringList &SipHeaderValueSuggestions();

class TSipTrunkOption : public TRQObject
{
public:
    // A new string option.
    TSipTrunkOption(TSipTrunk *Trunk, const QString &Text, int Key);
    // A new call-parameter option.
    static TSipTrunkOption *CreateForParameter(TSipTrunk *Trunk, TCallParameter *Param, int Key);
    QString ClassName() const override { return QStringLiteral("TSipTrunkOption"); }

    int Key() const { return FKey; }
    void SetKey(int Value);
    QString FreeKeyName() const { return FFreeKeyName; }
    void SetFreeKeyName(const QString &Value) { FFreeKeyName = Value; }
    // The key as it is written: the predefined text or the free key name.
    QString KeyText() const { return FKey == sokFree ? FFreeKeyName : SipOptionKeyText(FKey); }
    int Kind() const { return FKind; }
    void SetKind(int Value);
    TCallParameter *CallParameter() const { return FCallParameter; }
    void SetCallParameter(TCallParameter *Value);
    // The id a call-parameter option was read with when it names no loaded parameter (0 otherwise);
    // sent back unchanged until a parameter is chosen.
    int UnknownParameterId() const { return FUnknownId; }

    QString GetValue() const override;
    QString DBItemString() const override;

private:
    friend void ParseOptions(TSipTrunk *Trunk, const QString &Text, TCallParamList *All);
    int FKey = sokFree;
    QString FFreeKeyName;
    TCallParameter *FCallParameter = nullptr;
    int FKind = sokString;
    int FUnknownId = 0;
};

// The options of one trunk, owned; changes are reported to the trunk.
class TSipTrunkOptions : public TRQObjectList
{
public:
    explicit TSipTrunkOptions(TSipTrunk *Trunk);
    TSipTrunkOption *GetItem(int Index) const { return static_cast<TSipTrunkOption *>(GetRQObject(Index)); }
    // The texts of the options not deleted, joined by "~".
    QString Text() const;
};

// Reads an options text into the trunk's options, each marked saved.
void ParseOptions(TSipTrunk *Trunk, const QString &Text, TCallParamList *All);

class TSipTrunk : public TXKQObject
{
public:
    TSipTrunk(int Id, const QString &Name);
    ~TSipTrunk() override;
    QString ClassName() const override { return QStringLiteral("TSipTrunk"); }

    // Simple objects whose key and display name are the number.
    TRQObjectList *BillingNumbers() const { return FBillingNumbers.get(); }
    // The numbers not deleted, joined by "~".
    QString BillingNumbersText() const;
    // A new billing number in the list; null when empty.
    TRQObject *AddBillingNumber(const QString &Number);
    void ReadBillingNumbers(const QString &Text);
    TSipTrunkOptions *Options() const { return FOptions.get(); }

    bool UseAsDefault() const { return FUseAsDefault; }
    void SetUseAsDefault(bool Value) { SetBool(Value, FUseAsDefault); }
    QString Description() const { return FDescription; }
    void SetDescription(const QString &Value) { SetStringField(Value, FDescription); }
    TCallParameter *DiversionCp() const { return FDiversionCp; }
    void SetDiversionCp(TCallParameter *Value) { SetObjectField(Value, FDiversionCp); }
    TCallParameter *FromCp() const { return FFromCp; }
    void SetFromCp(TCallParameter *Value) { SetObjectField(Value, FFromCp); }
    TIvrPool *IvrPool() const { return FIvrPool; }
    void SetIvrPool(TIvrPool *Value) { SetObjectField(Value, FIvrPool); }
    TCallParameter *PaiCp() const { return FPaiCp; }
    void SetPaiCp(TCallParameter *Value) { SetObjectField(Value, FPaiCp); }
    TCallParameter *RemotePartyCp() const { return FRemotePartyCp; }
    void SetRemotePartyCp(TCallParameter *Value) { SetObjectField(Value, FRemotePartyCp); }
    int TrunkType() const { return FTrunkType; }
    void SetTrunkType(int Value);
    QString SipUriPrefix() const { return FSipUriPrefix; }
    void SetSipUriPrefix(const QString &Value) { SetStringField(Value, FSipUriPrefix); }
    bool VerifyBillingNo() const { return FVerifyBillingNo; }
    void SetVerifyBillingNo(bool Value) { SetBool(Value, FVerifyBillingNo); }

    void BatchAdd(IBatchCallList *Batch) override;
    void BatchAddDone(IBatchCall &Call) override;
    void BatchMod(IBatchCallList *Batch) override;
    void BatchDel(IBatchCallList *Batch) override;
    QString GetCategory() const override;
    void SetSaved() override;

private:
    friend class TSipTrunkList;
    void SetBool(bool Value, bool &Field);
    QVariantList WriteParams() const;

    std::unique_ptr<TRQObjectList> FBillingNumbers;
    bool FUseAsDefault = false;
    QString FDescription;
    TCallParameter *FDiversionCp = nullptr;
    TCallParameter *FFromCp = nullptr;
    TIvrPool *FIvrPool = nullptr;
    std::unique_ptr<TSipTrunkOptions> FOptions;
    TCallParameter *FPaiCp = nullptr;
    TCallParameter *FRemotePartyCp = nullptr;
    int FTrunkType = sttPbx;
    QString FSipUriPrefix;
    bool FVerifyBillingNo = false;
};

// The trunks sorted by name without regard to case, not owned (the editor frees them with FreeAll);
// owns the IVR pools, a call-parameter store and the header call parameters (data type "P").
class TSipTrunkList : public TXKQObjectList
{
public:
    // Adds the pools', the parameters' and the trunks' reads to Batch; without one runs its own.
    explicit TSipTrunkList(IBatchCallList *Batch = nullptr);
    ~TSipTrunkList() override;
    TSipTrunk *GetItem(int Index) const { return static_cast<TSipTrunk *>(GetRQObject(Index)); }

    TIvrPoolList *IvrPools() const { return FIvrPools.get(); }
    TCallParamStore *CallParams() const { return FCallParams.get(); }
    TCallParamList *AllCallParams() const;
    // In the order collected: from the store's last parameter to its first.
    const QList<TCallParameter *> &HeaderParams() const { return FHeaderParams; }

private:
    void CollectHeaderParams();
    void ReadRows(IBatchCall &Call);

    std::unique_ptr<TIvrPoolList> FIvrPools;
    std::unique_ptr<TCallParamStore> FCallParams;
    QList<TCallParameter *> FHeaderParams;
};
