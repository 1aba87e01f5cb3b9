// Export and import of the queue editor's rows.

#include "domainfrm.h"
#include "domainfrmparts.h"

#include "base/exceptions.h"
#include "base/gui/controlhelpers.h"
#include "base/gui/messagedialogs.h"
#include "base/textutils.h"
#include "connection/session/rquser.h"
#include "domainaddfrm.h"
#include "domainicongrid.h"
#include "model/displaynumber.h"
#include "model/domain.h"
#include "model/groupskill.h"
#include "model/orgarea.h"
#include "model/services.h"
#include "model/sysparams.h"
#include "model/task.h"
#include "shell/core/delimited.h"
#include "shell/core/importlogic.h"
#include "shell/kit/accessiblegrid.h"
#include "shell/kit/areafilterframe.h"
#include "shell/kit/gridcolors.h"
#include "shell/kit/importmapper.h"
#include "shell/kit/listeditor.h"
#include "shell/kit/spinedit.h"
#include "users/gui/areasubareas.h"
#include "users/gui/gridlayout.h"

#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QStyleOptionViewItem>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace DomainForm;


namespace {

// An imported line naming a queue the list holds already.
class EDmfExists : public ERQException
{
public:
    // Value is the text as the line gave it and Field the caption, for instance "Sales" already
    // exists for Short name. Deriving from ERQException lets ImportRow report it through the same
    // handler as the other value errors.
    EDmfExists(const QString &Value, const QString &Field)
        : ERQException(NoLog{}, QStringLiteral("TDomainFrm"), QStringLiteral("ImportRow"),
                       QStringLiteral("\"%1\" already exists for %2").arg(Value, Field), nullptr)
    {
    }
};

} // namespace

// ---- Export and import ------------------------------------------------------------------------------

void TDomainFrm::ExportRow(int ARow, QStringList &Items) const
{
    // Items is indexed by grid column. Nothing is touched when the row has no queue, the sub area
    // column is not shown (-1) or the record is too short to hold it.
    const TDomain *d = DomainAt(ARow);
    const int col = ColumnOf(diSubs);
    if (!d || col < 0 || col >= Items.size())
        return;
    QStringList names;
    for (TRQObject *s : d->SubAreas().Objects())
        names << s->GuiName();
    // All sub area names go into one field, joined by commas; ImportRow splits that field at
    // commas again, so the two separators must stay the same.
    Items[col] = JoinExportRecord(names, QStringLiteral(","));
}

void TDomainFrm::ImportInit(TImportMapperForm *Mapper)
{
    QStringList fields;
    // ImportRow finds its values through this table, so it has to be filled before the first line
    // arrives. Properties without a column keep -1, which ImportRow reads as not given.
    FFieldOf.fill(-1);
    for (int c = 0; c < RQGrid->ColCount(); ++c) {
        const TDataItemType item = ItemOf(c);
        // The agent count is not offered as an import field. diCount has to be skipped as well,
        // because it is one past the last index of FFieldOf.
        if (item == diAgentCount || item == diCount)
            continue;
        // Field numbers run on without gaps, so they can differ from column numbers: with Agent
        // count in column 15 and Caller ID in column 16, Caller ID becomes field 15.
        FFieldOf[item] = int(fields.size());
        fields << RQGrid->Cells(c, 0);
    }
    Mapper->SetFields(fields);
    Mapper->SetReject(true);
}

void TDomainFrm::ImportRow(const QStringList &Values, QString &ErrorText, bool &Reject)
{
    // Reject carries two meanings: on entry it asks for strict checking, on return it says the
    // line was refused. The wish must therefore be read before the flag is reset. Strict adds the
    // range and list checks and the display name checks; the other errors refuse a line in either
    // mode.
    const bool strict = Reject;
    Reject = false;
    TOrgArea *area = OrgArea();
    // Blank text counts as not given, as does a property without a field or a line with too few
    // values. Most steps below then leave the new queue's own default alone.
    auto given = [&](TDataItemType Item) {
        const int f = FFieldOf[Item];
        return f >= 0 && f < Values.size() && !Values.at(f).trimmed().isEmpty();
    };
    auto value = [&](TDataItemType Item) {
        const int f = FFieldOf[Item];
        return f >= 0 && f < Values.size() ? Values.at(f).trimmed() : QString();
    };
    auto field = [&](TDataItemType Item) { return DmfCaption(Item); };
    // Owns the queue until the line is taken. A throw in any step destroys it, so values may be
    // set before they are checked without a half-filled queue reaching the list.
    std::unique_ptr<TDomain> d;
    try {
        if (!area || !FList)
            throw EMissingValue(QStringLiteral("Organisation area"));
        // 1. Short name.
        if (!given(diDBName))
            throw EMissingValue(field(diDBName));
        const QString read = value(diDBName);
        QString key = read;
        // The short name may be written with or without the area's prefix. In an area AB both X1
        // and ABX1 give the key ABX1. The comparison respects case, so abX1 becomes ABabX1.
        // Messages quote the text as read, not the completed key.
        if (!key.startsWith(area->DBName(), Qt::CaseSensitive))
            key = area->DBName() + key;
        if (!TDomain::ValidDBName(key))
            throw EInvalidValue(field(diDBName), read);
        if (FList->FindDomain(key))
            throw EDmfExists(read, field(diDBName));
        // 2. Display name.
        const QString guiName = value(diGuiName);
        if (strict) {
            if (guiName.isEmpty())
                throw EMissingValue(field(diGuiName));
            if (!TDomain::ValidGuiName(guiName))
                throw EInvalidValue(field(diGuiName), guiName);
            for (int i = 0; i < FList->Count(); ++i)
                if (FList->GetItem(i)->GuiName() == guiName)
                    throw EDmfExists(guiName, field(diGuiName));
        }
        // 3. The queue.
        d = std::make_unique<TDomain>(key, area, guiName, true);
        // 4. Service.
        if (!given(diService))
            throw EMissingValue(field(diService));
        TService *service = nullptr;
        TServicesList &services = FList->GetServices();
        // The name must match exactly; if several services share it, the last one is taken.
        for (int i = 0; i < services.Count(); ++i)
            if (services.GetItem(i)->GuiName() == value(diService))
                service = services.GetItem(i);
        if (!service)
            throw EInvalidValue(field(diService), value(diService));
        d->SetService(service);
        // 5. Sorting order.
        if (given(diSortAlg)) {
            d->SetSortAlg(value(diSortAlg));
            if (strict && !FSortAlgs.contains(value(diSortAlg)))
                throw EInvalidValue(field(diSortAlg), value(diSortAlg));
        }
        // 6. Agent order.
        if (given(diAgentAlg) && !d->IsPull()) {
            d->SetAgentAlg(value(diAgentAlg));
            if (strict && !FAgentAlgs.contains(value(diAgentAlg)))
                throw EInvalidValue(field(diAgentAlg), value(diAgentAlg));
        }
        // 7. Prio.
        if (given(diPrio) && CanEditCell(diPrio, d.get())) {
            // Text that is no whole number becomes -1 and so fails the strict range of 1 to 9,
            // just like a 0 or a 10.
            const int prio = DmfNumber(value(diPrio), -1);
            d->SetPrio(prio);
            if (strict && (prio < 1 || prio > 9))
                throw EInvalidValue(field(diPrio), value(diPrio));
        }
        // 8. Announce.
        if (given(diAnnounce) && CanEditCell(diAnnounce, d.get())) {
            int type = -1;
            // The position in the list of texts is the stored type, compared without regard to
            // case: "flash" gives 1. A text outside the list refuses the line in either mode,
            // since there is no type to store.
            for (int i = 0; i < DmfAnnounceTexts().size(); ++i)
                if (DmfAnnounceTexts().at(i).compare(value(diAnnounce), Qt::CaseInsensitive) == 0)
                    type = i;
            if (type < 0)
                throw EInvalidValue(field(diAnnounce), value(diAnnounce));
            d->SetAnnounceType(type);
        }
        // 9. Weight.
        if (given(diWeight) && CanEditCell(diWeight, d.get())) {
            const int weight = DmfNumber(value(diWeight), -1);
            d->SetWeightFactor(weight);
            if (strict && (weight < 1 || weight > 10000))
                throw EInvalidValue(field(diWeight), value(diWeight));
        }
        // 10. Sub areas (connected to the queue only when the line is taken).
        QList<TSubArea *> subs;
        if (given(diSubs)) {
            // Names are trimmed and looked up among the area's own sub areas. Repeated names count
            // once, and a name that matches none adds nothing.
            const QStringList names = SplitDelimitedLine(value(diSubs), u',', u'"');
            for (const QString &n : names)
                for (int i = 0; i < area->SubAreas().Count(); ++i) {
                    auto *s = static_cast<TSubArea *>(area->SubAreas().GetRQObject(i));
                    if (s->GuiName() == n.trimmed() && !subs.contains(s))
                        subs << s;
                }
        }
        // 11. Skills constraint.
        if (given(diSkill)) {
            std::unique_ptr<TGroupSkillList> comb;
            bool known = false;
            // A text that cannot be parsed is turned into known = false, so the user gets the same
            // invalid value message as for an unknown skill.
            try {
                comb.reset(TGroupSkillList::CreateFromText(area, value(diSkill)));
                known = comb != nullptr;
            } catch (const std::exception &) {
                known = false;
            }
            const TGroupSkillList *all = FList->SkillComb();
            // Parsing alone is not enough: each group and skill used must also be in the list's
            // own combination, looked up by short name. The test on known inside the range also
            // keeps a null comb from being used.
            for (TRQObject *g : known ? comb->CurrentGroups() : QList<TRQObject *>())
                known = known && all && all->Groups().GetByDBName(g->DBName());
            for (TRQObject *k : known ? comb->CurrentSkills() : QList<TRQObject *>())
                known = known && all && all->Skills().GetByDBName(k->DBName());
            if (!known)
                throw EInvalidValue(field(diSkill), value(diSkill));
            // The queue receives the raw pointer, so the local owner has to let go of it.
            d->SetSkillComb(comb.release());
        }
        // 12. Max callbacks.
        if (given(diMaxCB) && d->IsOutgoingCall()) {
            // Unlimited is stored as -1, which is why the strict range starts at -1 and not at 0.
            const int max = value(diMaxCB) == DmfUnlimited ? -1 : DmfNumber(value(diMaxCB), -1);
            d->SetMaxQueued(max);
            if (strict && (max < -1 || max > 10000))
                throw EInvalidValue(field(diMaxCB), value(diMaxCB));
        }
        // 13. Collaborating queue: checked now, paired after every later step passed.
        TDomain *partner = nullptr;
        int takeAnnounce = -1, takePrio = -1, takeWeight = -1;
        if (given(diCoDomain) && (d->IsIncomingCall() || d->IsOutgoingCall())) {
            // Only queues already in the list can be partners, including those taken from earlier
            // lines. If two lines name each other, the first finds no partner and stays single
            // without an error; the second finds the first and makes the pair.
            for (int i = 0; i < FList->Count(); ++i)
                if (FList->GetItem(i)->GuiName() == value(diCoDomain))
                    partner = FList->GetItem(i);
            if (partner) {
                const bool bothIn = partner->IsIncomingCall() && d->IsIncomingCall();
                const bool bothOut = partner->IsOutgoingCall() && d->IsOutgoingCall();
                // The partner must be a call queue without another partner, and the two may not
                // both be incoming or both outgoing.
                if ((partner->CollaboratingDomain() && partner->CollaboratingDomain() != d.get()) ||
                    !(partner->IsIncomingCall() || partner->IsOutgoingCall()) || bothIn || bothOut)
                    throw EInvalidValue(field(diCoDomain), value(diCoDomain));
                // Partners must agree on the announcement. If the line left it blank, the
                // partner's type is noted for later; if the line gave a different one, it is
                // refused. With a partner on Flash, a blank takes 1 and "None" is an error.
                if (partner->AnnounceType() != d->AnnounceType()) {
                    if (given(diAnnounce))
                        throw EInvalidValue(field(diAnnounce), value(diAnnounce));
                    takeAnnounce = partner->AnnounceType();
                }
                // Prio, and weight below, conflict only when the new queue is the outgoing side.
                // An incoming queue may differ from its partner and keeps its own values. The
                // qualified calls compare the values as the base class returns them.
                if (partner->TDomainBase::GetPrio() != d->TDomainBase::GetPrio()) {
                    if (given(diPrio) && d->IsIncomingCall() == false)
                        throw EInvalidValue(field(diPrio), value(diPrio));
                    takePrio = partner->TDomainBase::GetPrio();
                }
                if (partner->TDomainBase::GetWeightFactor() != d->TDomainBase::GetWeightFactor()) {
                    if (given(diWeight) && d->IsIncomingCall() == false)
                        throw EInvalidValue(field(diWeight), value(diWeight));
                    takeWeight = partner->TDomainBase::GetWeightFactor();
                }
            }
        }
        // 14. Available for call and place in queue.
        d->SetInquiryShow(given(diShowInAgent));
        // 15. Description.
        if (given(diAltText)) {
            d->SetInquiryInfoText(value(diAltText));
            if (!TRQObject::ValidValue(value(diAltText)))
                throw EInvalidValue(field(diAltText), value(diAltText));
        }
        // 16. Task type.
        if (given(diTask)) {
            QString id;
            for (int i = 0; FTasks && i < FTasks->Count(); ++i)
                if (FTasks->GetItem(i)->GuiName() == value(diTask))
                    id = FTasks->GetItem(i)->DBName();
            if (id.isEmpty() && strict)
                throw EInvalidValue(field(diTask), value(diTask));
            d->SetErrandId(id);
        }
        // 17. Caller ID.
        if (given(diANumber) && FANums) {
            const QString v = value(diANumber);
            const QStringList &names = DisplayNumberTypeNames();
            int setting = 0;
            if (names.contains(v)) {
                const int type = int(names.indexOf(v));
                // A type name on its own carries no number. Type 4 is the one combined with the id
                // of a list entry further down, so without an entry it falls back to 0.
                setting = type == 4 ? 0 : DisplayNumberSetting(type, 0);
            } else {
                bool digits = !v.isEmpty();
                for (QChar c : v)
                    digits = digits && c.isDigit();
                // Digits alone are compared as normalised phone numbers. Other text is compared
                // with the comments, using the part in brackets if there is one: "4711 (Hotline)"
                // looks for the comment Hotline.
                const QString sought = digits               ? NormalizePhoneNumber(v)
                                       : v.contains(u'(') ? v.mid(v.indexOf(u'(') + 1).section(u')', 0, 0)
                                                          : v;
                bool found = false;
                // Runs from the end, so of several matching entries the last one wins.
                for (int i = FANums->Count() - 1; i >= 0 && !found; --i) {
                    TANum *n = FANums->GetItem(i);
                    found = digits ? NormalizePhoneNumber(n->GuiName()) == sought : n->Comment() == sought;
                    if (found)
                        setting = DisplayNumberSetting(4, n->GetId());
                }
                if (!found)
                    throw EInvalidValue(field(diANumber), v);
            }
            d->SetDisplayNumber(setting);
        }
        // The line is taken: the pairing and the sub areas take effect, then the row.
        if (partner) {
            // Held back until here because pairing also concerns a queue that is already in the
            // list; a line refused earlier must leave that queue as it was. -1 means there is
            // nothing to take over.
            if (takeAnnounce >= 0)
                d->SetAnnounceType(takeAnnounce);
            if (d->IsOutgoingCall()) {
                if (takePrio >= 0)
                    d->SetPrio(takePrio);
                if (takeWeight >= 0)
                    d->SetWeightFactor(takeWeight);
            }
            d->SetCollaboratingDomain(partner);
            // The partner was in the list before this line, so it needs its own mark to count as
            // changed.
            partner->SetChanged();
        }
        for (TSubArea *s : subs)
            d->AddSubArea(s);
        // 18. New with nothing else pending.
        d->SetNew();
        // From here the smart pointer no longer frees the queue. Once added to the list it also
        // takes part in the duplicate and partner searches of the following lines.
        TDomain *taken = d.release();
        FList->Add(taken);
        Binding->AddObject(taken);
        Changed();
    } catch (const ERQException &e) {
        // Errors go back to the mapper as text with Reject set, not as exceptions, so one bad line
        // does not break off the import from here.
        ErrorText = e.Message();
        Reject = true;
    } catch (const std::exception &e) {
        ErrorText = QString::fromLocal8Bit(e.what());
        Reject = true;
    }
}
