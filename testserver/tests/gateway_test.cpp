// The gateway's checks of each request, spoken to in raw HTTP over TLS.
#include "gatewaytestbed.h"

#include <gtest/gtest.h>

#include <QSslSocket>

namespace {

// Status stays 0 when the TLS handshake fails or no complete header arrives, so such a failure
// cannot pass for an expected HTTP status.
struct TRawReply
{
    int Status = 0;
    QByteArray Body;
};

// Writes the request byte by byte as given, so tests can send what an HTTP library would correct
// or refuse. Host and Content-Length are added here and must not be among the headers passed in.
TRawReply RawRequest(quint16 port, const QByteArray &method, const QByteArray &target, const QByteArray &body,
                     const QList<QPair<QByteArray, QByteArray>> &headers)
{
    TRawReply reply;
    QSslSocket socket;
    // The handshake would otherwise fail on a certificate that no known authority has signed.
    socket.setPeerVerifyMode(QSslSocket::VerifyNone);
    socket.connectToHostEncrypted("127.0.0.1", port);
    if (!socket.waitForEncrypted(10000))
        return reply;
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    for (const auto &h : headers)
        request += h.first + ": " + h.second + "\r\n";
    // The length is counted in bytes, so the two-byte letter in the "not ASCII" case counts as
    // two.
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket.write(request);
    QByteArray in;
    qsizetype headEnd = -1;
    qsizetype length = 0;
    // A reply can arrive in several pieces, so the header is looked for again in all bytes so far.
    // The loop ends when the announced body is complete, when ten seconds pass without data, or
    // when the connection closes.
    while (socket.waitForReadyRead(10000)) {
        in += socket.readAll();
        headEnd = in.indexOf("\r\n\r\n");
        if (headEnd < 0)
            continue;
        // Header names ignore case, hence the lowered copy; its offsets also hold for the
        // original. 15 is the length of "content-length:", so "Content-Length: 42" yields " 42",
        // trimmed to 42. Without the header the length is 0 and the body counts as empty.
        const qsizetype at = in.toLower().indexOf("content-length:");
        length = at >= 0 ? in.mid(at + 15, in.indexOf("\r\n", at) - at - 15).trimmed().toLongLong() : 0;
        if (in.size() >= headEnd + 4 + length)
            break;
    }
    if (headEnd < 0)
        return reply;
    // In "HTTP/1.1 200 OK" the three digits of the status start at offset 9.
    reply.Status = in.mid(9, 3).toInt();
    reply.Body = in.mid(headEnd + 4, length);
    return reply;
}

// Starts from a request that is served and changes one thing per case, so the expected status can
// be put down to that change.
TEST(Gateway, RequestChecks)
{
    TGatewayTestBed bed;
    ASSERT_TRUE(bed.IsListening());
    const QByteArray auth = BuildAuthorizationValue(TestBedTimeStamp, TestBedSessionKey()).toLatin1();
    // The company is "A&B Co" in percent encoding. A bare ampersand would end the value and begin
    // another query parameter.
    const QByteArray single =
        "/vqClient/quorAdmin/api/callSP/v2/spName/ParamGetByName?company=A%26B%20Co&userName=admin";
    const QByteArray bundle = "/vqClient/quorAdmin/api/callSP/v2/bundle/?company=A%26B%20Co&userName=admin";
    const QByteArray body =
        "{\"inParams\":{\"orgarea_name\":\"\",\"param_name\":\"Greeting\"},\"resultFormat\":\"flatList\"}";
    const QByteArray calls = "{\"spCallList\":[{\"spName\":\"ParamSet\",\"inParams\":{\"orgarea_name\":\"\","
                             "\"param_name\":\"Greeting\","
                             "\"param_value\":\"x\"}}],\"resultFormat\":\"flatList\"}";
    using Headers = QList<QPair<QByteArray, QByteArray>>;
    // The complete set of headers; the two helpers below derive the faulty sets from it.
    const Headers good{
        {"Authorization", auth}, {"Content-Type", "application/json"}, {"User-Agent", "Quor Admin"}};
    auto without = [&good](const QByteArray &name) {
        Headers h;
        for (const auto &p : good)
            if (p.first != name)
                h << p;
        return h;
    };
    // Replaces a header by removing it and adding the new value at the end, so its position
    // changes but it does not appear twice.
    auto with = [&without](const QByteArray &name, const QByteArray &value) {
        Headers h = without(name);
        h << qMakePair(name, value);
        return h;
    };
    struct Case
    {
        const char *Name;
        QByteArray Method, Target, Body;
        Headers Head;
        int Status;
    } cases[] = {
        {"served", "POST", single, body, good, 200},
        {"batch served", "POST", bundle, calls, good, 200},
        {"wrong Authorization", "POST", single, body, with("Authorization", QByteArray(64, 'a')), 401},
        {"no Authorization for a session call", "POST", bundle, calls, without("Authorization"), 401},
        {"no Authorization for an open call", "POST", single, body, without("Authorization"), 200},
        {"Content-Type", "POST", single, body, with("Content-Type", "text/plain"), 415},
        {"User-Agent", "POST", single, body, with("User-Agent", "curl"), 400},
        {"query without userName", "POST",
         "/vqClient/quorAdmin/api/callSP/v2/spName/ParamGetByName?company=x", body, good, 400},
        {"query order", "POST",
         "/vqClient/quorAdmin/api/callSP/v2/spName/ParamGetByName?userName=admin&company=x", body, good, 400},
        {"other application", "POST",
         "/vqClient/quorAgent/api/callSP/v2/spName/ParamGetByName?company=x&userName=a", body, good, 404},
        {"unknown mode", "POST", "/vqClient/quorAdmin/api/callSP/v3/bundle/?company=x&userName=admin", calls,
         good, 404},
        {"GET", "GET", single, QByteArray(), good, 405},
        {"empty inParams", "POST", single, "{\"inParams\":{},\"resultFormat\":\"flatList\"}", good, 400},
        {"empty outParams", "POST", single, "{\"outParams\":{},\"resultFormat\":\"flatList\"}", good, 400},
        {"resultFormat not last", "POST", single, "{\"resultFormat\":\"flatList\",\"inParams\":{\"a\":1}}",
         good, 400},
        {"not ASCII", "POST", single,
         "{\"inParams\":{\"orgarea_name\":\"\",\"param_name\":\"Gr\xc3\xa4\"},\"resultFormat\":\"flatList\"}",
         good, 400},
        {"not JSON", "POST", single, "{\"inParams\":", good, 400},
        {"okResultCodes without 0", "POST", bundle,
         "{\"spCallList\":[{\"spName\":\"ParamSet\",\"okResultCodes\":[5]}],\"resultFormat\":\"flatList\"}",
         good, 400},
        {"empty spCallList", "POST", bundle, "{\"spCallList\":[],\"resultFormat\":\"flatList\"}", good, 400},
    };
    for (const Case &c : cases) {
        // Refused requests are counted as well, so the count must rise by one in each case. Only
        // then is LastRequest the record of this case.
        const int before = bed.Gateway().RequestCount();
        const TRawReply reply = RawRequest(bed.Gateway().Port(), c.Method, c.Target, c.Body, c.Head);
        EXPECT_EQ(reply.Status, c.Status) << c.Name << ": " << reply.Body.toStdString();
        ASSERT_EQ(bed.Gateway().RequestCount(), before + 1) << c.Name;
        const TGatewayRequest r = bed.Gateway().LastRequest();
        EXPECT_EQ(r.Status, c.Status) << c.Name;
        // A reason for rejection is recorded exactly when the status is not 200.
        EXPECT_EQ(r.Rejection.isEmpty(), c.Status == 200) << c.Name;
    }
    // Refused requests ran nothing.
    EXPECT_EQ(bed.Host().CallCount("ParamSet"), 1);
}

// Whole JSON objects are compared, so an additional or missing field fails the test just as a
// wrong value does. The order of keys does not matter.
TEST(Gateway, ReplyShapes)
{
    TGatewayTestBed bed;
    const QByteArray auth = BuildAuthorizationValue(TestBedTimeStamp, TestBedSessionKey()).toLatin1();
    const QList<QPair<QByteArray, QByteArray>> head{
        {"Authorization", auth}, {"Content-Type", "application/json"}, {"User-Agent", "Quor Admin"}};
    // The requested output max_value comes back as the number 100, while the param_value column
    // holds the text "10". The QJsonValue around the row keeps it an array within an array, since
    // braces around a single QJsonArray can be taken as a copy of it.
    const TRawReply single =
        RawRequest(bed.Gateway().Port(), "POST",
                   "/vqClient/quorAdmin/api/callSP/v2/spName/ParamGetByName?company=&userName=admin",
                   "{\"inParams\":{\"orgarea_name\":\"\",\"param_name\":\"MaxSessions\"},\"outParams\":{"
                   "\"max_value\":\"INT\"},"
                   "\"resultFormat\":\"flatList\"}",
                   head);
    EXPECT_EQ(
        QJsonDocument::fromJson(single.Body).object(),
        QJsonObject(
            {{"result", QJsonObject({{"resultCode", 0}, {"status", "ok"}})},
             {"outParams", QJsonObject({{"max_value", 100}})},
             {"resultSet",
              QJsonObject(
                  {{"data",
                    QJsonObject({{"columns", QJsonArray({"param_name", "param_value", "param_type"})},
                                 {"rows", QJsonArray({QJsonValue(QJsonArray({"MaxSessions", "10", "INT"}))})}})}})}}));
    // The first call succeeds and the second names an unknown parameter. The reply therefore
    // carries the second call's code 2 and its index 1, counted from 0, with the message among the
    // output parameters.
    const TRawReply batch = RawRequest(
        bed.Gateway().Port(), "POST", "/vqClient/quorAdmin/api/callSP/v1/batch/?company=&userName=admin",
        "{\"spCallList\":[{\"spName\":\"ParamSet\",\"inParams\":{\"orgarea_name\":\"\",\"param_"
        "name\":\"Greeting\",\"param_value\":\"x\"}},"
        "{\"spName\":\"ParamSet\",\"inParams\":{\"orgarea_name\":\"\",\"param_name\":\"Nope\","
        "\"param_value\":\"x\"}}],\"resultFormat\":\"flatList\"}",
        head);
    EXPECT_EQ(QJsonDocument::fromJson(batch.Body).object(),
              QJsonObject({{"result", QJsonObject({{"resultCode", 2},
                                                   {"status", "error"},
                                                   {"storedProcedure", "ParamSet"},
                                                   {"errorData", QJsonObject({{"SpCallListIndex", 1}})}})},
                           {"outParams", QJsonObject({{"FaultMessage", "Unknown parameter Nope"}})},
                           {"resultSet", QJsonArray({QJsonObject()})}}));
}

} // namespace
