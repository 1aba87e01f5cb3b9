// The default settings of the two agent clients for one organisation area: one object per setting,
// the area's list with the guides, knowledge portals and phonebook choices that some settings point
// to, the key catalogue, the Propagate groups and the value tables of the settings window.
#pragma once

#include "base/rqobject.h"
#include "base/rqobjectlist.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <bitset>
#include <memory>

class IProviderDataSet;
class TGuide;
class TGuideList;
class TFAQPortal;
class TFAQPortalList;

// The two clients that share the store.
enum TSettingTargetType { stAgent = 0, stPellorAgent = 1 };
// "classic", "pellorAgent".
QString SettingGuiType(TSettingTargetType Target);
// "", "p:".
QString SettingKeyPrefix(TSettingTargetType Target);

// How the web client searches on a contact of one kind.
enum TPopMode { pmNone = 0, pmMin = 1, pmExp = 2 };
// "No search", "Search", "Search and show".
QString PopModeText(TPopMode Mode);
// "before" with the expand value "on" gives pmExp, "before" otherwise pmMin, any other mode pmNone.
TPopMode PopModeFromValues(const QString &ModeValue, const QString &ExpandValue);
// The mode key's and the expand key's values: "never"/"off", "before"/"off", "before"/"on".
QPair<QString, QString> PopModeValues(TPopMode Mode);

// The contact kinds of the web client's pop modes: 0 IVR calls, 1 callback, 2 campaign, 3 e-mail,
// 4 chat.
constexpr int PopKindCount = 5;
struct TPopKindKeys
{
    QString ViewMode;     // interaction view: mode key
    QString ViewExpand;   // interaction view: expand key
    QString PortalMode;   // knowledge portal: mode key
    QString PortalExpand; // knowledge portal: expand key
};
const TPopKindKeys &PopKindKeys(int Kind);

// One entry of a value table: the stored value, the text shown, the number a combo box keeps.
struct TSettingValue
{
    QString Stored;
    QString Shown;
    int Number = 0;
};
using TSettingValueTable = QList<TSettingValue>;
const TSettingValueTable &PortalSearchModes(); // "never" "Never" 0 ...
const TSettingValueTable &MailFormats();       // "plain_text" "Plain text" ...
const TSettingValueTable &QuoteOnReply();      // "not" "No" ...
const TSettingValueTable &PreferredTerminals(); // "softphone" "Softphone" 1 ... "webSoftphone" "Tavrello" 5
const TSettingValueTable &CoBrowsers();        // "default" "Windows default browser" 0 ...
const TSettingValueTable &QueueMemories();     // "never" (off), "always", "temporarily"
const TSettingValueTable &AnswerDelays();      // 0..10, 15, 20, 25
const TSettingValueTable &PauseTimes();        // "0 s" 0 ... "1 h" 3600
// The entry whose stored value (or number) it is; null when none.
const TSettingValue *FindStored(const TSettingValueTable &Table, const QString &Stored);
const TSettingValue *FindNumber(const TSettingValueTable &Table, int Number);

// The catalogue of list keys; a key's number is its position from 1.
constexpr int SettingKeyCount = 117;
const QStringList &SettingKeys();
// The number of a catalogue key, 0 when it is not one.
int SettingKeyNumber(const QString &ListKey);

// A Propagate group: its name and the catalogue numbers (1..119) it holds, with the keys it propagates
// in order (keys outside the catalogue included).
struct TSettingGroup
{
    QString Name;
    std::bitset<120> KeySet;
    QStringList Keys;
    // Groups 29, 33 and 45: the key list depends on what the window shows (ConditionalPairs).
    bool Conditional = false;
};
constexpr int SettingGroupCount = 45;
// Group 1..45; an empty group for any other number.
const TSettingGroup &SettingGroup(int Number);
// Group 29: (on/off key, delay key) pairs; group 33: p:rqans_portal alone, then (mode, expand) per kind;
// group 45: (mode, expand) per kind. In the group's order.
QList<QPair<QString, QString>> GroupPairs(int Number);

// One default setting of one client in one area.
class TSettings : public TRQObject
{
public:
    TSettings() = default;
    // From a row (key_name, value, gui_type); new until the list has loaded.
    TSettings(const QString &KeyName, const QString &Value, const QString &GuiType, TRQObject *OrgArea);

    QString GuiType() const { return FGuiType; }
    QString KeyName() const { return FKeyName; }
    // The list key: "p:" + key name exactly when the gui type is "pellorAgent".
    static QString ListKey(const QString &KeyName, const QString &GuiType);

    QString GetLogClassName() const override { return QStringLiteral("clientSetOrgArea"); }
    QString GetLogName() const override { return DBName(); }
    QString GetLogGuiDescription() const override { return QString(); }
    QString GetCategory() const override { return QString(); }

    // AClientSettingsChangeDefault; 0 logs "modify".
    void ChangeInDB() override;
    // Saves a changed value first (outside any transaction), then AClientSettingsPropagate.
    void Propagate();

private:
    QString FGuiType;
    QString FKeyName;
};

class TSettingsList : public TRQObjectList
{
public:
    TSettingsList();
    ~TSettingsList() override;

    TGuideList &Guides() const { return *FGuides; }
    TFAQPortalList &FAQPortals() const { return *FPortals; }
    TRQObject *Area() const { return FArea; }

    // Frees everything, loads the area's enabled guides, its portals and its settings; all saved.
    // A failure leaves no settings, guides or portals.
    void FillFromDB(TRQObject *OrgArea);
    TSettings *FindSetting(const QString &ListKey) const;

    QString Value(const QString &ListKey) const;
    // A missing key is ignored.
    void SetValue(const QString &ListKey, const QString &Value);
    // Exactly "on"; missing is off.
    bool IsOn(const QString &ListKey) const;
    void SetOn(const QString &ListKey, bool On);
    TFAQPortal *FAQPortal(TSettingTargetType Target) const;
    void SetFAQPortal(TSettingTargetType Target, TFAQPortal *Portal);
    TGuide *GetDefaultGuide() const;
    void SetDefaultGuide(TGuide *Guide);
    // "0" "-Personal phonebook-", then the phonebooks of the session's current area and the system's,
    // ordered by name; read on first use after a load.
    TRQObjectList &GetPhonebooks();

    // Missing key: nothing.
    void Propagate(const QString &ListKey);
    // Every key of the group in order (a failure stops the rest). Group 29 sends a delay key only when its
    // on/off key is on; groups 33 and 45 send the pairs of the contact kinds given (all five by default).
    void PropagateGroup(int Number, const QList<int> &ShownKinds = {0, 1, 2, 3, 4});
    // Every changed setting in one transaction; on failure all stay changed and the exception goes on.
    void SaveAll();
    void FreeObjects() override;

private:
    void FreePhonebooks();

    std::unique_ptr<TGuideList> FGuides;
    std::unique_ptr<TFAQPortalList> FPortals;
    std::unique_ptr<TRQObjectList> FPhonebooks;
    TRQObject *FArea = nullptr;
};
