#include "areasubareas.h"

#include "base/batchcall.h"
#include "model/callrows.h"
#include "model/orgarea.h"

void LoadAreaSubAreas(TRQObjectList &Areas)
{
    std::unique_ptr<IBatchCallList> batch = NewBatchCallList();
    if (!batch)
        return;
    TRowSet rows;
    batch->AddCall(QStringLiteral("AreaSubareaGet"), {}, QString(), 0,
                   [&rows](IBatchCall &Call) { rows = TRowSet::FromCall(Call); }, nullptr);
    batch->Execute(bmBatch, true);
    if (!rows.HasRows())
        return;
    const int area = rows.Column(QStringLiteral("orgarea_name"));
    const int name = rows.Column(QStringLiteral("subarea_name"));
    const int text = rows.Column(QStringLiteral("gui_description"));
    for (int r = 0; r < rows.RowCount(); ++r) {
        auto *a = static_cast<TOrgArea *>(Areas.GetByDBName(rows.Str(r, area)));
        const QString key = rows.Str(r, name);
        if (!a || !a->AllSubAreas() || key.isEmpty() || a->HasSubArea(key))
            continue;
        const bool areaSaved = a->IsSaved();
        // A sub area met before only through an object's connection is this member: one sub area for
        // its key, with the objects found in it.
        auto *sub = static_cast<TSubArea *>(a->ExtraSubAreas().ExtractByDBName(key));
        if (sub) {
            sub->SetNotMember(false);
        } else {
            sub = new TSubArea(key, a, rows.Str(r, text), false);
        }
        a->AddSubArea(sub);
        sub->SetSaved();
        if (areaSaved)
            a->SetSaved(); // reading is no change of the area
    }
}
