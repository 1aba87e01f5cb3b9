// The import of campaign records from delimited text: the import
// configuration every campaign keeps on the server (delimiter, leading lines
// skipped, the column mapping, the default priority, record status and
// errand), the check whether a configuration with an input file is fit for
// an import, and the engine that turns file lines into import records, adds
// them to the campaign or closes the campaign records that match them.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"
#include "campaigns/importrecordtext.h"

#include <QChar>
#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>
#include <memory>
#include <vector>

class IBatchCall;
class IBatchCallList;
class TCampaign;
class TCampaignImportConfig;
class TInputFileHandler;
class TTask;
class TTaskList;
class TUdata;
class TUdataList;
class TValueSet;
class TValueSetValue;

// Key names the import knows (compared exactly).
namespace ImportKey {
inline const QString OutgoingAddress = QStringLiteral("outgoingAddress");
inline const QString PhoneNumber1 = QStringLiteral("phoneNumber1");
inline const QString PhoneNumber2 = QStringLiteral("phoneNumber2");
inline const QString PhoneNumber3 = QStringLiteral("phoneNumber3");
inline const QString Prio = QStringLiteral("prio");
inline const QString Errand = QStringLiteral("Errand");
inline const QString RecordStatus = QStringLiteral("outboundRecordStatus");
inline const QString DateTimeStart = QStringLiteral("dateTimeStart");
inline const QString StoreTime = QStringLiteral("storeTime");
} // namespace ImportKey

// The keys that are addresses or record settings with defaults.
bool IsImportAddressKey(const QString &Key);
bool IsImportDefaultKey(const QString &Key);

// One column mapping: the contact-data key it feeds (key name, display name, area, value copied) and the
// 1-based file column (below 1: none chosen).
class TKeyIndex : public TRQObject
{
public:
    TKeyIndex() = default;
    TKeyIndex(const TUdata &Key, int Column);
    QString ClassName() const override { return QStringLiteral("TKeyIndex"); }
    void SetDBName(const QString &Value) override;

    int Column() const { return FColumn; }
    // Marks the mapping changed only when the column differs.
    void SetColumn(int Column);
    bool IsAddress() const { return FIsAddress; }
    // 7 while the line being parsed lacks this mapping's column, else 0.
    int LineError() const { return FLineError; }
    void SetLineError(int Code) { FLineError = Code; }

private:
    int FColumn = 0;
    bool FIsAddress = false;
    int FLineError = 0;
};

// The column mapping in its stored order (owning, unsorted, duplicates accepted), made over the import
// keys.
class TKeyIndexList : public TRQObjectList
{
public:
    TKeyIndexList(TUdataList *ImportKeys, const QString &MappingText = QString());
    QString ClassName() const override { return QStringLiteral("TKeyIndexList"); }
    TKeyIndex *GetItem(int Index) const { return static_cast<TKeyIndex *>(GetRQObject(Index)); }
    TUdataList *ImportKeys() const { return FImportKeys; }

    // Key name and column alternately, joined by "~".
    QString GetMappingText() const;
    // Frees the mappings and reads the text in pairs; a key that is no import key is skipped. A column
    // that is not an integer raises EConvertError.
    void SetMappingText(const QString &Text);
    // A new mapping of the key at the end.
    TKeyIndex *AddMapping(const TUdata &Key, int Column);
    // The highest column of a mapping whose key is not a default key; 0.
    int MaxDataColumn() const;
    // Same count, and each mapping has one of the same key name and column in the other.
    bool SameMapping(const TKeyIndexList &Other) const;

private:
    TUdataList *FImportKeys;
};

// The import configuration of one campaign (owned by the campaign as its owner object).
class TCampaignImportConfig : public TRQObject
{
public:
    // Takes the campaign's texts and area, reads its keys, then queues the import keys, the errands and
    // the configuration into Batch, or runs them at once in an own batch ("v1/batch").
    TCampaignImportConfig(TCampaign *Campaign, IBatchCallList *Batch = nullptr);
    ~TCampaignImportConfig() override;
    QString ClassName() const override { return QStringLiteral("TCampaignImportConfig"); }

    TCampaign *Campaign() const;
    // Also copies the new owner's key name and display name.
    void SetOwner(TRQObject *Value) override;

    QChar Delimiter() const { return FDelimiter; }
    int SkipRows() const { return FSkipRows; }
    int DefaultPrio() const { return FDefaultPrio; }
    QString DefaultStatus() const { return FDefaultStatus; }
    QString DefaultErrand() const { return FDefaultErrand; }
    // Each marks the configuration changed when the value differs.
    void SetDelimiter(QChar Value);
    void SetSkipRows(int Value);
    void SetDefaultPrio(int Value);
    void SetDefaultStatus(const QString &Value);
    void SetDefaultErrand(const QString &Value);

    TKeyIndexList &Mappings() { return *FMappings; }
    const TKeyIndexList &Mappings() const { return *FMappings; }
    TUdataList &ImportKeys() { return *FImportKeys; }
    const TUdataList &ImportKeys() const { return *FImportKeys; }
    // "open" and "paused" once the configuration was read; null before.
    TValueSet *StatusValues() const { return FStatusValues.get(); }
    TTaskList &Errands() { return *FErrands; }
    const TTaskList &Errands() const { return *FErrands; }
    // The errand of that key name, the status value of that key name; null.
    TTask *FindErrand(const QString &Key) const;
    TValueSetValue *FindStatus(const QString &Key) const;

    // CampaignUdataGetForImport2 (the campaign's keys read first).
    void LoadImportKeys(IBatchCallList *Batch = nullptr);
    // The area's errands, then CampaignImportConfigGet2.
    void LoadFromDB(IBatchCallList *Batch = nullptr);
    // CampaignImportConfigChange2 in an own bundle; every refused call raises afterwards.
    void SaveToDB(bool Reset) override;
    using TRQObject::SaveToDB;
    void BatchMod(IBatchCallList *Batch) override;
    // Results 4 to 6 of the change raise ERQDatabaseException with the failing element.
    void AfterBatchMod(IBatchCall &Call);

    // 0 when fit, else the first failing test's code (1 to 10, see the text tables).
    int Check(TInputFileHandler *InputFile, int LineLimit, class TCampaignImportRecordList &Records,
              QString &DuplicateNames);
    bool DuplicateKeys(QString &Names) const;
    bool HasPhoneMapping() const;
    bool HasUnsetColumn() const;
    bool Equals(const TRQObject *Other) const;

    // The limits the check is called with: the import and the preview.
    static constexpr int ImportLineLimit = 50000;
    static constexpr int PreviewLineLimit = 20;

private:
    void ReadImportKeys(IBatchCall &Call);
    void ReadConfig(IBatchCall &Call);
    void ReadConfigSteps(IBatchCall &Call);

    QChar FDelimiter = QChar(u'\t');
    int FSkipRows = -1;
    int FDefaultPrio = 5;
    QString FDefaultStatus = QStringLiteral("open");
    QString FDefaultErrand;
    // Frees the keys with the list, also when the constructor raises.
    struct TFreeKeys
    {
        void operator()(TUdataList *List) const;
    };
    std::unique_ptr<TUdataList, TFreeKeys> FImportKeys;
    std::unique_ptr<TKeyIndexList> FMappings;
    std::unique_ptr<TValueSet> FStatusValues;
    std::unique_ptr<TTaskList> FErrands;
};

// The texts of the check codes 1 to 10 (empty for 0 and others): as the format window shows them (code 1
// with the duplicate names for %s) and as the import window shows them.
QString ImportCheckFormatText(int Code);
QString ImportCheckImportText(int Code);

// --- The engine ---

// The record results: codes 0 to 31 of the servers' outcomes and the reading, and 32 for a close whose
// key value is empty.
constexpr int ImportResultCount = 33;
enum TImportResult : quint8 {
    irImported = 0,
    irInvalidPhone = 7,
    irLastAddResult = 21, // the add's own codes run from 1 to here

    irAtLeastOneKey = 9,
    irDuplicateValue = 19,
    irServerException = 28,
    irLineOk = 29,
    irTooLarge = 30,
    irReadError = 31,
    irNoCloseKeyValue = 32,
};
QString ImportResultText(int Code);

// A line cut at the delimiter: a double quote on an empty field opens quotes, a doubled quote inside
// them is one, fields are trimmed of blanks and control characters; an empty line gives no field.
void SplitRecordImportLine(const QString &Line, QChar Delimiter, QStringList &Fields);
// The field at the 1-based column; false with an empty text when there is none.
bool GetImportColumn(const QStringList &Fields, int Column, QString &Text);

// One file line under a configuration (not owned), with its result.
class TCampaignImportRecord : public TRQObject
{
public:
    TCampaignImportRecord(TCampaignImportConfig *Config, int LineNumber, const QString &Line);
    QString ClassName() const override { return QStringLiteral("TCampaignImportRecord"); }

    TCampaignImportConfig *Config() const { return FConfig; }
    int Result() const { return FResult; }
    int FailingMapping() const { return FFailingMapping; }
    void SetResult(int Code, int FailingMapping = -1);
    QString Line() const { return FText.Line(); }
    int LineNumber() const { return FLineNumber; }
    int Priority() const { return FPriority; }
    bool StartValid() const { return FStartValid; }
    // The keys outside the record's own fields with their values, "<key>=<value>" each, in the order set.
    QStringList Pairs() const;

    void SetField(const QString &Key, const QString &Value);
    QString GetPhone(int Index) const;
    void SetPhone(int Index, const QString &Text);
    QString GetKeyValue(const QString &Key) const;
    QString GetKeyValueList(const QString &StoreTime, const QString &DefaultStart) const;
    QString GetPrioText() const;
    TTask *GetErrand() const;
    TValueSetValue *GetStatus() const;
    QString GetStartTimeText() const { return FText.TextOf(ImportField::StartTime); }
    // The same pairs as the key-value list sends them: key, "~" and the value escaped, joined by "~".
    QString GetKeyValueText() const;

    // OutboundCampaignAddRecord; an errand or status that cannot be resolved raises before the call, a
    // code outside 0 to 21 raises the call's database exception, a request without result gives 28.
    void Send(bool AllowDuplicates, const QString &StoreTime, const QString &DefaultStart);
    // OutboundCampaignCloseRecordByKey with the key mapping's value (32 without a call when it is empty),
    // else OutboundCampaignCloseMatchingRecords with the phone numbers.
    void Close(const TKeyIndex *KeyMapping, bool ExceptReestablishLater);

    // The add call's inputs; raises as Send does when the errand or status cannot be resolved.
    QVariantList AddCallInputs(bool AllowDuplicates, const QString &StoreTime,
                               const QString &DefaultStart) const;
    // The close call's procedure, inputs and last accepted code; false (and result 32) when the key's
    // value is empty, so that no call is made.
    bool CloseCallInputs(const TKeyIndex *KeyMapping, bool ExceptReestablishLater, QString &Proc,
                         QVariantList &Inputs, int &LastAccepted);
    // The record's result for an add or close call's code (-1: no result came).
    static int AddResultOf(int Code);
    static int CloseResultOf(int Code);

private:
    // SetField on the fields as they are made (a part of Line or a text of its own), before they are kept.
    void SetField(std::vector<TImportFieldText> &Fields, const QString &Key, const TImportFieldText &Value,
                  QStringView Line);

    TCampaignImportConfig *FConfig;
    // The line and the record's fields (the four addresses, the start time, the errand's and status's
    // keys, the other keys' pairs in the order set) in one block: a file of a million lines keeps a
    // million records.
    TImportRecordText FText;
    int FLineNumber;
    int FFailingMapping = -1;
    quint8 FResult = irLineOk;
    qint8 FPriority = -1;
    bool FStartValid = false;
};

// The records of one file (owned), counted by result.
class TCampaignImportRecordList
{
public:
    TCampaignImportRecordList();
    ~TCampaignImportRecordList();
    TCampaignImportRecordList(const TCampaignImportRecordList &) = delete;
    TCampaignImportRecordList &operator=(const TCampaignImportRecordList &) = delete;

    // Reads the working file's lines after the skipped rows, at most LineLimit (at the import limit one
    // more, to tell a file that is too large), one record each.
    void ReadFile(TCampaignImportConfig *Config, TInputFileHandler *InputFile, int LineLimit);
    // Called after every line read (the windows keep their events going there).
    std::function<void(int LineIndex)> OnProgress;

    void SetRunParameters(bool AllowDuplicates, const QString &StoreTime, const QString &StartTime);
    void SendRecord(int Index);
    void CloseRecord(int Index, const TKeyIndex *KeyMapping, bool ExceptReestablishLater);
    // The records of Indexes added (or closed) in one bundle, each call with its own result, and counted.
    // A record the server refuses gets 28 and the rest of the bundle keeps its results; a record whose
    // inputs cannot be made, or a bundle without reply, gets 28 and the records after it are not sent.
    // Returns how many of Indexes have their result (all, or up to and with the first 28 that stopped the
    // sending); Message is the reason of the first 28.
    int SendRecords(const QList<int> &Indexes, QString &Message);
    int CloseRecords(const QList<int> &Indexes, const TKeyIndex *KeyMapping, bool ExceptReestablishLater,
                     QString &Message);
    // The records one bundle carries.
    static constexpr int BundleSize = 100;
    // A result given without a call (a close key value met before), counted.
    void SetRecordResult(int Index, int Code);

    TCampaignImportRecord *GetItem(int Index) const { return FRecords.at(size_t(Index)).get(); }
    int Count() const { return int(FRecords.size()); }
    void Clear();

    int Counter(int Code) const { return Code >= 0 && Code < ImportResultCount ? FCounters[size_t(Code)] : 0; }
    TCampaignImportConfig *Config() const { return FConfig; }
    int LineCount() const { return FLineCount; }
    bool AllStartsValid() const { return FAllStartsValid; }
    bool AllowDuplicates() const { return FAllowDuplicates; }
    QString StoreTime() const { return FStoreTime; }
    QString StartTime() const { return FStartTime; }
    // The file line (counted from 0, skipped ones included) and the reason of a read error.
    int ReadErrorLine() const { return FReadErrorLine; }
    QString ReadErrorText() const { return FReadErrorText; }

private:
    void Count(TCampaignImportRecord &Record, int Delta);

    std::vector<std::unique_ptr<TCampaignImportRecord>> FRecords;
    std::array<int, ImportResultCount> FCounters{};
    TCampaignImportConfig *FConfig = nullptr;
    bool FAllowDuplicates = false;
    QString FStoreTime;
    QString FStartTime;
    bool FAllStartsValid = true;
    int FLineCount = 0;
    int FReadErrorLine = -1;
    QString FReadErrorText;
};
