// The fake media player of the phrase frame tests: it records what the frames ask of it and raises the
// end of playback when the test says so; and the answers the tests give the frames' file dialogs.
#pragma once

#include "base/gui/messagedialogs.h"
#include "flows/gui/phraseaudio.h"
#include "testserver/sphost.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>

class TFakePhrasePlayer : public IPhrasePlayer
{
public:
    // Every player the frames made while the fake was installed; the newest last.
    static QList<TFakePhrasePlayer *> &Players()
    {
        static QList<TFakePhrasePlayer *> players;
        return players;
    }
    static void Install()
    {
        Players().clear();
        SetPhrasePlayerMaker([] {
            auto player = std::make_unique<TFakePhrasePlayer>();
            Players() << player.get();
            return std::unique_ptr<IPhrasePlayer>(std::move(player));
        });
    }
    static void Uninstall()
    {
        SetPhrasePlayerMaker({});
        Players().clear();
    }
    ~TFakePhrasePlayer() override { Players().removeAll(this); }

    void Open(const QString &FileName) override
    {
        Calls << QStringLiteral("Open");
        Opened = FileName;
    }
    void Play() override
    {
        Calls << QStringLiteral("Play");
        FState = ppsPlaying;
    }
    void Pause() override
    {
        Calls << QStringLiteral("Pause");
        FState = ppsPaused;
    }
    void Stop() override
    {
        Calls << QStringLiteral("Stop");
        FState = ppsStopped;
    }
    void Close() override { Calls << QStringLiteral("Close"); }
    TPhrasePlayerState State() const override { return FState; }
    // Playback reached its end.
    void End()
    {
        FState = ppsStopped;
        if (OnEnd)
            OnEnd();
    }

    QStringList Calls;
    QString Opened;

private:
    TPhrasePlayerState FState = ppsStopped;
};

// Answers the frames' open and save dialogs: each request is recorded, the answer takes the file and the
// filter (-1: cancelled).
struct TPhraseDialogAnswers
{
    QList<TPhraseFileRequest> Asked;
    QString File;
    int Filter = 0;
    void Install()
    {
        SetPhraseFileDialogHook([this](TPhraseFileRequest &Request) {
            Asked << Request;
            if (Filter < 0 || File.isEmpty())
                return false;
            Request.ChosenFile = File;
            Request.ChosenFilter = Filter;
            return true;
        });
    }
    static void Uninstall() { SetPhraseFileDialogHook({}); }
};

// The fakes of one test case: put in before it, taken out after it.
struct TPhraseTestFakes
{
    TPhraseDialogAnswers Answers;
    void Install()
    {
        TFakePhrasePlayer::Install();
        Answers = TPhraseDialogAnswers();
        Answers.Install();
    }
    static void Uninstall()
    {
        TPhraseDialogAnswers::Uninstall();
        TFakePhrasePlayer::Uninstall();
    }
};

// The server refuses the next call of Procedure with Code and Text; the boxes shown so far are forgotten.
inline void RefuseNextCall(TSpHost &Host, const QString &Procedure, int Code, const QString &Text)
{
    TSpFault fault;
    fault.ResultCode = Code;
    fault.FaultMessage = Text;
    fault.Times = 1;
    Host.InjectFault(Procedure, fault);
    MessageBoxHook::Reset();
    MessageBoxHook::Activate();
}
