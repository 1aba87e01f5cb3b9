// The session against the whole test back end: a private settings hive, the
// three servers of the fixture, a scripted log-in UI and a session whose
// termination and lost-connection requests are recorded.
#pragma once

#include "rquser.h"

#include "connection/gui/scriptedloginui.h"
#include "fixture.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <ostream>

// Readable texts in failure messages.
inline void PrintTo(const QString &Text, std::ostream *Os)
{
    *Os << '"' << Text.toStdString() << '"';
}

// The event loop runs until Done or the bound passes (no fixed waits).
bool RunEventsUntil(const std::function<bool()> &Done, int TimeoutMs = 10000);

class SessionFixture : public ::testing::Test
{
protected:
    explicit SessionFixture(int Endpoints = 1) : FEndpoints(Endpoints) {}

    void SetUp() override;
    void TearDown() override;

    // The servers with the user "admin"/"secret" (changed before Start by the test when it needs).
    void StartServers(const TFixtureUser &User = DefaultUser());
    // A session over the scripted UI with the command line.
    TAdminUser &NewSession(const QStringList &Arguments = {});
    // Create; the message of the exception that left it ("" when none).
    QString CreateSession(const QStringList &Arguments = {});

    static TFixtureUser DefaultUser();

    std::unique_ptr<QTemporaryDir> Dir;
    std::unique_ptr<TQuorTestServers> Servers;
    TScriptedLoginUI UI;
    TFakeSingleSignOn Sso;
    std::unique_ptr<TAdminUser> User;
    int Terminated = 0;
    int Lost = 0;
    // Answers of text prompts (the ticket); none left: Cancel.
    QStringList TextAnswers;
    QStringList TextPrompts;
    bool UseFakeSso = true;

private:
    int FEndpoints;
};
