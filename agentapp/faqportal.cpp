/*
 * Keeps the answer portals of an organisation area in step with the database through four stored
 * calls that read, add, change and delete them. A portal only queues its call in the batch it is
 * given; the matching Done method takes the outcome, logs a successful change and then hands on to
 * the base class. A new portal has an empty key until the add call returns the id. Loading frees
 * the list first and fills it again from the rows returned.
 */
#include "faqportal.h"

#include "base/batchcall.h"
#include "base/textutils.h"
#include "model/callrows.h"
#include "model/modelsession.h"

namespace {

const QString PortalAreaParam = QStringLiteral("orgarea_name");
const QString PortalIdParam = QStringLiteral("portal_id");
const QString PortalNameParam = QStringLiteral("gui_description");
const QString PortalUrlParam = QStringLiteral("url");
const QString PortalGuideUrlParam = QStringLiteral("guide_display_url");
constexpr int PortalUsAscii = 20127;

} // namespace

// An id of 0 or less gives the empty key: 7 becomes "7", 0 and -1 become "".
TFAQPortal::TFAQPortal(int Id, const QString &Name, TRQObject *OrgArea, const QString &Url,
                       const QString &GuideDisplayUrl, bool AsNew)
    : TRQObject(QString(), Id > 0 ? QString::number(Id) : QString(), OrgArea, Name, AsNew), FUrl(Url),
      FGuideDisplayUrl(GuideDisplayUrl)
{
}

void TFAQPortal::SetUrl(const QString &Value)
{
    SetStringField(Value, FUrl);
}

void TFAQPortal::SetGuideDisplayUrl(const QString &Value)
{
    SetStringField(Value, FGuideDisplayUrl);
}

void TFAQPortal::Assign(const TRQObject &Template)
{
    TRQObject::Assign(Template);
    // A template of another class copies the base fields only and leaves both addresses as they
    // are.
    if (const auto *p = dynamic_cast<const TFAQPortal *>(&Template)) {
        FUrl = p->FUrl;
        FGuideDisplayUrl = p->FGuideDisplayUrl;
    }
}

bool TFAQPortal::ValidValue(const QString &Text, TSyntaxErrorInfo &Err)
{
    // The first range starts at 33, so a blank (32) is outside the set.
    static const TCharSet chars({{'!', '~'}, {161, 255}});
    // US-ASCII where the conversion layer knows it; the set's upper half is then refused by the code page.
    const int codePage = IsCodePageSupported(PortalUsAscii) ? PortalUsAscii : CodePageNone;
    static const TCharSet ascii({{'!', '~'}});
    // Without the code page the narrower set has to refuse the upper half itself: character 233 is
    // in chars but not in ascii.
    return ValidateText(Text, Err, 0, codePage, codePage == CodePageNone ? ascii : chars, false, 512);
}

bool TFAQPortal::ValidValue(const QString &Text, QString &Err)
{
    TSyntaxErrorInfo info;
    const bool ok = ValidValue(Text, info);
    Err = info.Msg;
    return ok;
}

void TFAQPortal::BatchAdd(IBatchCallList *Batch)
{
    // The id is declared as an output parameter here because BatchAddDone reads it back by the
    // same name.
    Batch->AddCall(QStringLiteral("AnswerPortalAdd"),
                   {PortalAreaParam, OrgName(), PortalNameParam, GuiName(), PortalUrlParam, FUrl, PortalGuideUrlParam,
                    FGuideDisplayUrl},
                   QString(), 0, nullptr, this, {}, {{PortalIdParam, QStringLiteral("INT")}});
}

void TFAQPortal::BatchAddDone(IBatchCall &Call)
{
    // The key is set before the change is logged, so the log gets the portal with its new id. The
    // base class is told of failures as well.
    qint64 id = 0;
    if (Call.Succeeded() && Call.GetOutParamInt(PortalIdParam, id))
        SetDBName(QString::number(id));
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchAddDone(Call);
}

void TFAQPortal::BatchModDone(IBatchCall &Call)
{
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchModDone(Call);
}

void TFAQPortal::BatchDelDone(IBatchCall &Call)
{
    if (Call.Succeeded())
        ModelSession().LogObjectChange(this, QString());
    TRQObject::BatchDelDone(Call);
}

void TFAQPortal::BatchMod(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("AnswerPortalChange"),
                   {PortalIdParam, Id(), PortalNameParam, GuiName(), PortalUrlParam, FUrl, PortalGuideUrlParam,
                    FGuideDisplayUrl},
                   QString(), 0, nullptr, this);
}

void TFAQPortal::BatchDel(IBatchCallList *Batch)
{
    Batch->AddCall(QStringLiteral("AnswerPortalDel"), {PortalIdParam, Id()}, QString(), 0, nullptr, this);
}

// ---- TFAQPortalList ---------------------------------------------------------------------------------

TFAQPortalList::TFAQPortalList() = default;

TFAQPortalList::~TFAQPortalList()
{
    FreeObjects();
}

TFAQPortal *TFAQPortalList::FindId(const QString &Id) const
{
    for (TRQObject *o : *this)
        if (o->DBName() == Id)
            return static_cast<TFAQPortal *>(o);
    return nullptr;
}

void TFAQPortalList::LoadFromDB(TRQObject *OrgArea, IBatchCallList *Batch)
{
    // The old portals go at once, even when the caller's batch runs later, so pointers to them
    // must be dropped before this call.
    FreeObjects();
    std::unique_ptr<IBatchCallList> own;
    if (!Batch) {
        own = NewOwnBatch(ClassName(), QStringLiteral("LoadFromDB"));
        Batch = own.get();
    }
    // The callback keeps plain pointers to the list and the area, so both must live until the
    // batch has run.
    Batch->AddCall(QStringLiteral("AnswerPortalGet"), {PortalAreaParam, TRQObject::SafeDBName(OrgArea)}, QString(), 0,
                   [this, OrgArea](IBatchCall &Call) { Loaded(OrgArea, Call); }, OrgArea);
    // With the caller's batch the list stays empty until the caller executes it.
    if (!own)
        return;
    // The bundle raises nothing itself: a refused read is raised here, the list left empty.
    const int code = own->Execute(bmBundle, true);
    RaiseFailedCall(*own, code, ClassName(), QStringLiteral("LoadFromDB"), OrgArea);
}

void TFAQPortalList::Loaded(TRQObject *OrgArea, IBatchCall &Call)
{
    if (!Call.Succeeded())
        return;
    const TRowSet rows = TRowSet::FromCall(Call);
    // The column numbers come back in the order of the names asked for: cols 0 is the id, cols 3
    // the display address.
    QList<int> cols;
    if (!rows.MapColumns({PortalIdParam, PortalNameParam, PortalUrlParam, PortalGuideUrlParam}, cols))
        return;
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *portal = new TFAQPortal(int(rows.Int(r, cols.at(0))), rows.Str(r, cols.at(1)), OrgArea,
                                      rows.Str(r, cols.at(2)), rows.Str(r, cols.at(3)), false);
        portal->SetSaved();
        Add(portal);
    }
}
