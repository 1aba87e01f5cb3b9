// The fields of call records read by a search: a record made from a template whose fields are kept apart
// from their keys reads, changes and copies as a record of field objects made from the same template,
// before and after its fields become objects, for a table of result rows (named columns and "key~value"
// cells, keys of the template, of the key list and of neither) and of edits after the read.
#include "campaigns/callrecord.h"
#include "model/callrows.h"
#include "model/udata.h"

#include <gtest/gtest.h>

#include <QJsonArray>

#include <functional>
#include <memory>

namespace {

// A field as a record reads it: by place, without making objects of kept fields.
QStringList ReadByPlace(const TCallRecord &Record)
{
    QStringList out;
    for (int i = 0; i < Record.FieldCount(); ++i)
        out << Record.FieldKey(i).DBName() + QLatin1Char('=') + Record.FieldValueAt(i) + QLatin1Char('|') +
                   Record.FieldValueTextAt(i) +
                   (Record.FieldHasValueAt(i) ? QStringLiteral("|v") : QString());
    return out;
}

// Every field object: key, value, shown value, editable, optional and status; then the record's own.
QStringList ReadObjects(const TCallRecord &Record)
{
    QStringList out;
    for (const TRQObject *o : Record.Fields()) {
        const auto *f = static_cast<const TUdata *>(o);
        out << QStringLiteral("%1=%2|%3|%4%5|%6")
                   .arg(f->DBName(), f->Value(), f->GetValueText(),
                        f->Editable() ? QStringLiteral("E") : QString(),
                        f->Optional() ? QStringLiteral("o") : QString())
                   .arg(int(f->Status().toInt()));
    }
    out << QStringLiteral("record %1 %2 %3")
               .arg(Record.DBName())
               .arg(int(Record.Status().toInt()))
               .arg(Record.GetStatusText());
    return out;
}

struct TFieldsCase
{
    const char *Name;
    QStringList Columns;
    QList<QStringList> Rows;
    bool KeyValueCells;
    // Edits made after the read, the same on both records.
    std::function<void(TCallRecord &)> Edit;
};

class CallRecordFields : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Keys.SetOwnsObjects(true);
        for (const char *k : {"outboundRecordId", "outboundRecordStatus", "Errand", "prio", "phoneNumber1",
                              "comment", "latestFeedback", "customerName", "region", "storeTime"})
            Keys.Add(new TUdata(QString(), QString::fromLatin1(k),
                                QStringLiteral("Key ") + QString::fromLatin1(k)));
        // region shows its values by their display names.
        Regions.SetSorted(false);
        Regions.SetOwnsObjects(true);
        Regions.Add(new TRQObject(QString(), QStringLiteral("n"), nullptr, QStringLiteral("North")));
        Regions.Add(new TRQObject(QString(), QStringLiteral("s"), nullptr, QStringLiteral("South")));
        Keys.FindKey(QStringLiteral("region"))->SetValueList(&Regions);
        // The template: the id, status, errand, priority, phone number, comment, feedback and region.
        Template = std::make_unique<TCampaignRecord>(&Keys, nullptr);
        for (const char *k : {"outboundRecordId", "outboundRecordStatus", "Errand", "prio", "phoneNumber1",
                              "comment", "latestFeedback", "region"}) {
            TUdata *f = Template->AddField(*Keys.FindKey(QString::fromLatin1(k)));
            f->SetOptional(true);
        }
        Template->SetFieldValue(QStringLiteral("outboundRecordStatus"), QStringLiteral("open"));
        Template->SetFieldValue(QStringLiteral("prio"), QStringLiteral("5"));
        Template->SetFieldEditable(QStringLiteral("outboundRecordId"), false);
        Template->SetFieldRequired(QStringLiteral("Errand"));
        Shared.reset(TRQObject::CreateCopy(*Template));
        Shared->KeepFieldsApart();
    }

    TUdataList Keys;
    TRQObjectList Regions;
    std::unique_ptr<TCampaignRecord> Template;
    std::unique_ptr<TCampaignRecord> Shared;
};

TEST_F(CallRecordFields, AKeptRecordReadsChangesAndCopiesAsOneOfObjects)
{
    const auto none = [](TCallRecord &) {};
    const TFieldsCase cases[] = {
        {"named columns of the template",
         {"outboundRecordId", "outboundRecordStatus", "errand", "prio", "region"},
         {{"11", "paused", "sales", "3", "n"}, {"12", "open", "dial", "", "x"}},
         false,
         none},
        {"columns of the key list and of neither, an empty one added by neither",
         {"outboundRecordId", "customerName", "nowhere", "emptyNowhere", "storeTime", "latestFeedback"},
         {{"21", "Ann", "odd", "", "", "called"}, {"22", "", "", "", "20261201 08:00:00", ""}},
         false,
         none},
        {"key~value cells added in different orders and sets",
         {"a", "b", "c", "d", "e"},
         {{"outboundRecordId~31", "customerName~Bo", "nowhere~1", "region~s", "prio~7"},
          {"outboundRecordId~32", "nowhere~2", "customerName~Cy", "", "comment~a~b"},
          {"outboundRecordId~33", "customerName~", "storeTime~t", "", ""},
          {"outboundRecordId~34", "", "", "", "nowhere~4"}},
         true,
         none},
        {"edits after the read",
         {"outboundRecordId", "comment", "phoneNumber1"},
         {{"41", "old", "+4670"}, {"42", "", ""}},
         false,
         [](TCallRecord &r) {
             r.SetFieldValue(QStringLiteral("comment"), QStringLiteral("new"));
             r.SetFieldValue(QStringLiteral("phoneNumber1"), QStringLiteral("+4670"));
             r.SetFieldValue(QStringLiteral("customerName"), QStringLiteral("Di"));
             r.SetFieldValue(QStringLiteral("unknownEmpty"), QString());
             r.SetFieldValue(QStringLiteral("unknown"), QStringLiteral("u"));
             r.SetFieldEditable(QStringLiteral("comment"), false);
             r.SetStatusText(QStringLiteral("paused"));
         }},
        {"read again over the values, fewer columns",
         {"outboundRecordId", "prio"},
         {{"51", "2"}},
         false,
         [](TCallRecord &r) {
             r.SetFieldValue(QStringLiteral("comment"), QStringLiteral("kept?"));
             TRowSet again(true, QJsonArray{QStringLiteral("outboundRecordId"), QStringLiteral("region")},
                           QJsonArray{QJsonArray{QStringLiteral("51"), QStringLiteral("s")}});
             r.LoadFromJSON(again, 0, true);
         }},
    };
    for (const TFieldsCase &c : cases) {
        QJsonArray columns, rows;
        for (const QString &name : c.Columns)
            columns << name;
        for (const QStringList &row : c.Rows)
            rows << QJsonArray::fromStringList(row);
        const TRowSet result(true, columns, rows);
        std::vector<std::unique_ptr<TCampaignRecord>> objects, kept;
        for (int r = 0; r < result.RowCount(); ++r) {
            objects.emplace_back(TRQObject::CreateCopy(*Template));
            kept.emplace_back(TRQObject::CreateCopy(*Shared));
        }
        // All rows read first, as a search does: one record's keys must not reach another's.
        for (int r = 0; r < result.RowCount(); ++r) {
            objects[r]->LoadFromJSON(result, r, false, c.KeyValueCells);
            kept[r]->LoadFromJSON(result, r, false, c.KeyValueCells);
        }
        for (int r = 0; r < result.RowCount(); ++r) {
            c.Edit(*objects[r]);
            c.Edit(*kept[r]);
            SCOPED_TRACE(std::string(c.Name) + ", row " + std::to_string(r));
            EXPECT_EQ(ReadByPlace(*kept[r]), ReadByPlace(*objects[r]));
            for (const char *k :
                 {"outboundRecordId", "Errand", "customerName", "nowhere", "emptyNowhere", "absent"})
                EXPECT_EQ(kept[r]->FieldValue(QString::fromLatin1(k)),
                          objects[r]->FieldValue(QString::fromLatin1(k)))
                    << k;
            EXPECT_EQ(kept[r]->GetMayDo(croEdit), objects[r]->GetMayDo(croEdit));
            // A copy of a kept record before its fields become objects, then both as objects.
            std::unique_ptr<TCampaignRecord> keptCopy(TRQObject::CreateCopy(*kept[r]));
            std::unique_ptr<TCampaignRecord> objectCopy(TRQObject::CreateCopy(*objects[r]));
            EXPECT_EQ(ReadObjects(*kept[r]), ReadObjects(*objects[r]));
            EXPECT_EQ(ReadObjects(*keptCopy), ReadObjects(*objectCopy));
            EXPECT_EQ(ReadByPlace(*kept[r]), ReadByPlace(*objects[r]));
        }
    }
}

} // namespace
