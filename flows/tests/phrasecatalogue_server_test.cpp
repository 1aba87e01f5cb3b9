// The phrase, gateway and IVR-pool calls of the test server's IVR database: every call alone and in each
// batch mode leaves the same state.
#include "flowtestbed_helper.h"

#include "connection/batchcalls.h"

#include <gtest/gtest.h>

namespace {

// Runs one script of stored-procedure calls four times, one by one through CallSP and then as a
// whole in each of three batch modes. Every run starts its own server, so ids handed out by
// inserts repeat, and ends by reducing the tables to one string. The script's order matters,
// because later calls name rows that earlier ones insert, move or delete. The four strings are
// compared with one literal, so a mode that behaves differently and a wrong result both show up in
// the last assertion.
struct TPhraseCallCase
{
    QString Name;
    // A flat list that alternates parameter name and value.
    QVariantList Params;
    QList<TDBParamDef> Out = {};
    // Result codes besides 0 that count as success, for calls that are meant to miss their row.
    QList<qint32> OkCodes = {};
};

// Builds the script afresh for each run. Its fixed ids rest on the starting rows: the inserted
// phrase is expected to get id 7 and the inserted gateway id 4, so one more starting phrase or
// gateway means changing the numbers below.
QList<TPhraseCallCase> EveryPhraseCall()
{
    // Declared as an output of every call, because the single-call loop prints the fault message
    // from the reply when a code is not accepted.
    const TDBParamDef fault = DBParam::FaultMessage;
    // The key parameters of one slot, always in flow 1. The kind becomes the prefix of the
    // parameter name: "Menu" with object 9 and id 2 gives MenuPhraseId = 2 for object 9.
    auto slot = [](const char *kind, int object, int id) {
        return QVariantList{QStringLiteral("DialogFlowId"), 1, QStringLiteral("DialogObjectId"), object,
                            QStringLiteral("%1PhraseId").arg(QLatin1String(kind)), id};
    };
    // The key parameters followed by the slot's content. It holds slot by reference, which is fine
    // as long as row is used only inside this function.
    auto row = [&slot](const char *kind, int object, int id, const char *name) {
        return slot(kind, object, id) + QVariantList{QStringLiteral("%1PhraseName").arg(QLatin1String(kind)),
                                                     name,
                                                     "Description",
                                                     "",
                                                     "PhraseEnabled",
                                                     1,
                                                     "PhraseId",
                                                     4,
                                                     "SourcePhraseFile",
                                                     "hold.mp3",
                                                     "RepeatPhrase",
                                                     0};
    };
    // Has no GatewayId, so the insert and the update can share it; the update puts GatewayId 4 in
    // front.
    const QVariantList gateway = {"GatewayName", "gw-x", "IpAddress", "10.9.9.9", "IsActivated", 1,
                                  "GatewayTypeId", 2, "GatewayGroup", 3, "MediaRelay", true};
    // Phrase 7 is inserted, updated and deleted, and its second delete finds nothing, which is why
    // that entry accepts 140341. The deletes of slot 99 accept 140061 for the same reason. The
    // gateway insert has to come before the pool call with "2~4", since that list names the new
    // gateway 4.
    return {
        {"RQGetPhraseDirectory_2", {"PhraseId", 0, "ManuscriptAsBinary", 1}, {fault}},
        {"RQInsPhraseDirectory_2",
         {"PhraseName", "Added", "Description", "new"},
         {fault, {"PhraseId", "INT"}, {"TargetPhraseFile", "string"}}},
        {"RQUpdPhraseDirectory_2",
         {"PhraseId", 7, "PhraseName", "Added too", "Description", "", "SourcePhraseFile", "a.vox"},
         {fault}},
        {"RQGetPhraseReferences_2", {"PhraseId", 2}, {fault}},
        {"RQDelPhraseDirectory_2", {"PhraseId", 7}, {fault}},
        {"RQDelPhraseDirectory_2", {"PhraseId", 7}, {fault}, {140341}},
        {"RQInsMenuPhrases", row("Menu", 9, 2, "Inserted"), {fault}},
        {"RQUpdMenuPhrases_4", row("Menu", 9, 4, "Last"), {fault}},
        {"RQDelMenuPhrases", slot("Menu", 9, 1), {fault}},
        {"RQDelMenuPhrases", slot("Menu", 9, 99), {fault}, {140061}},
        {"RQInsInputPhrases", row("Input", 10, 4, "Appended"), {fault}},
        {"RQUpdInputPhrases", row("Input", 10, 1, "First"), {fault}},
        {"RQDelInputPhrases", slot("Input", 10, 2), {fault}},
        {"RQDelInputPhrases", slot("Input", 10, 99), {fault}, {140061}},
        {"RQGetGatewayTypes_2", {}, {fault}},
        {"RQGetSubscriptionGateways_2", {"GatewayId", 0}, {fault}},
        {"RQInsSubscriptionGateways_2", gateway, {fault, {"GatewayId", "INT"}}},
        {"RQUpdSubscriptionGateways_2", QVariantList{"GatewayId", 4} + gateway, {fault}},
        {"RQDelSubscriptionGateways_2", {"GatewayId", 1}, {fault}},
        {"RQGetSubscriptionIvrPools_2", {"IvrPoolId", 0}, {fault}},
        {"RQGetIvrSubscriptionGateways_2", {"IvrPoolId", 0, "GatewayId", 0}, {fault}},
        {"RQSetIvrSubscriptionGateways_2", {"IvrPoolId", 3, "GatewayIdList", "2~4", "Separator", "~"}, {fault}},
        {"RQSetIvrSubscriptionGateways_2", {"IvrPoolId", 2, "GatewayIdList", "", "Separator", "~"}, {fault}},
    };
}

// Directory, slots with their timers, gateways and pool links.
QString PhraseServerState(TFlowServer &Server)
{
    // Six sections parted by slashes, each value run together without a blank: "4gw-x3" is gateway
    // 4, named gw-x, in group 3, and "9:2" is a timer of object 9, slot 2. In SQL a NULL joined
    // with || makes the whole text NULL, and group_concat over no rows gives NULL, so each section
    // needs at least one row left.
    return Server
        .Column(QStringLiteral(
            "SELECT (SELECT group_concat(phrase_id || phrase_name, ',') FROM phrase_directory) || '/' || "
            "(SELECT group_concat(menu_phrase_id || menu_phrase_name, ',') FROM (SELECT * FROM menu_phrase WHERE "
            "dialog_flow_id = 1 ORDER BY menu_phrase_id)) || '/' || "
            "(SELECT group_concat(input_phrase_id || input_phrase_name, ',') FROM (SELECT * FROM input_phrase "
            "ORDER BY input_phrase_id)) || '/' || "
            "(SELECT group_concat(dialog_object_id || ':' || object_sub_id, ',') FROM (SELECT * FROM cron_job "
            "WHERE action_type = 2 ORDER BY cron_job_id)) || '/' || "
            "(SELECT group_concat(gateway_id || gateway_name || gateway_group, ',') FROM gateway) || '/' || "
            "(SELECT group_concat(ivr_pool_id || '-' || gateway_id, ',') FROM (SELECT * FROM ivr_pool_gateway "
            "ORDER BY 1, 2))"))
        .join(QString());
}

} // namespace

TEST(PhraseCatalogue, EveryCallWorksAloneAndInEachBatchMode)
{
    QStringList states;
    {
        // The block ends this server's life before the batch runs start theirs.
        TFlowServer server;
        ASSERT_TRUE(server.Ready()) << server.Error().toStdString();
        for (const TPhraseCallCase &c : EveryPhraseCall()) {
            TJSONHandle reply;
            // The code is returned to the test, which accepts 0 or one of the case's own codes.
            const int code = server.Connection().CallSP(c.Name, c.Params, QString(), BatchCallOptionOwnFailure,
                                                        c.OkCodes, reply, {}, c.Out);
            EXPECT_TRUE(code == 0 || c.OkCodes.contains(code))
                << c.Name.toStdString() << ' ' << code << ' ' << TVQConnection::GetFaultMessage(reply).toStdString();
        }
        states << PhraseServerState(server);
        EXPECT_TRUE(server.Host().MalformedCalls().isEmpty());
    }
    for (TBatchMode mode : {bmBatch, bmBundle, bmTransaction}) {
        TFlowServer server;
        ASSERT_TRUE(server.Ready());
        TBatchCallList batch;
        // No handlers are passed; the outcome is read from the batch's calls once it has run.
        for (const TPhraseCallCase &c : EveryPhraseCall())
            batch.AddCall(c.Name, c.Params, QString(), 0, nullptr, nullptr, c.OkCodes, c.Out);
        // The total must be 0 although three deletes aim at rows that are not there: their
        // accepted codes keep them from counting as failures.
        EXPECT_EQ(batch.ExecuteOn(server.Connection(), mode, false), 0) << BatchModeText(mode).toStdString();
        for (int i = 0; i < batch.Count(); ++i)
            EXPECT_TRUE(batch.Call(i)->Succeeded())
                << batch.Call(i)->Name().toStdString() << ' ' << BatchModeText(mode).toStdString();
        states << PhraseServerState(server);
        EXPECT_TRUE(server.Host().MalformedCalls().isEmpty());
    }
    // The menu slot inserted at 2 moved Choices and Goodbye (and their timers) up, the delete of slot 1
    // moved every slot down; the input slot 2 went with the later ones moving down.
    const QString expected = QStringLiteral(
        "1Welcome,2Menu prompt,3Closed notice,4Hold music,5Unused prompt,6Cut short/"
        "1Inserted,2Choices,3Last/1First,2Give up,3Appended/9:2,9:3,10:2/"
        "2gw-south1,3gw-spare0,4gw-x3/3-2,3-4");
    // One copy for the single calls and one for each mode, so a further mode in the loop also
    // needs a higher count here.
    EXPECT_EQ(states, QStringList(4, expected)) << states.join(QLatin1Char(' ')).toStdString();
}
