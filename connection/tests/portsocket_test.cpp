// The socket wrapper under the port thread.
#include "logcapture_helper.h"
#include "rqsocket.h"

#include "centralserver.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace {

// A port on loopback where nobody listens: a server's port after it stopped.
quint16 ClosedPort()
{
    TCentralServer server;
    EXPECT_TRUE(server.Start());
    const quint16 port = server.Port();
    server.Stop();
    return port;
}

} // namespace

TEST(RQSocket, OpenFailures)
{
    TLogCapture log;
    TRQSocket socket;
    EXPECT_EQ(socket.Open("127.0.0.1", ClosedPort()), ECONNREFUSED);
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(log.Count("Open", "Error connecting socket"), 1);

    EXPECT_NE(socket.Open("no-such-host.invalid", 4000), 0);
    EXPECT_FALSE(socket.Connected());
    EXPECT_EQ(log.Count("Open", "gethostbyname failed to resolve:"), 1);
    EXPECT_EQ(log.Count("Open", "gethostbyaddr failed to resolve:"), 1);

    EXPECT_EQ(socket.DoSendData("x"), 1);
    EXPECT_EQ(log.Count("DoSendData", "Not connected"), 1);
}

TEST(RQSocket, ClosedPeerGivesErrorsNotSignals)
{
    TCentralServer server;
    ASSERT_TRUE(server.Start());
    TRQSocket socket;
    ASSERT_EQ(socket.Open("localhost", server.Port()), 0);
    ASSERT_TRUE(server.WaitForConnections(1, 5000));
    QByteArray bytes;
    int received = -1;
    EXPECT_EQ(socket.Receive(0, bytes, received), 0);
    EXPECT_EQ(received, 0);

    server.CloseClients();
    ASSERT_TRUE(socket.WaitForData(5000));
    EXPECT_EQ(socket.Receive(-1, bytes, received), 0);
    EXPECT_EQ(received, 0);
    // Writing on: the first send may still be taken; later ones fail, and the
    // process lives on.
    int rc = 0;
    for (int i = 0; i < 100 && rc == 0; ++i) {
        rc = socket.DoSendData(QByteArray(1024, 'x'), true);
    }
    EXPECT_TRUE(rc == EPIPE || rc == ECONNRESET) << rc;
    EXPECT_EQ(socket.Close(), 0);
    EXPECT_FALSE(socket.Connected());
}
