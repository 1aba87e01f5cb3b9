// Message classes for the queue and thread tests.
#pragma once

#include "rqqueue.h"

#include <atomic>

// Counts its live instances, so that a test sees what was destroyed.
class TCountedMsg : public TAsyncMsg
{
public:
    explicit TCountedMsg(int Id = 0) : FId(Id) { ++Live; }
    ~TCountedMsg() override { --Live; }
    int Id() const { return FId; }

    static std::atomic<int> Live;

private:
    int FId;
};

class TTestRequest : public TSyncMsg
{
public:
    explicit TTestRequest(int Id = 0) : FId(Id) {}
    int Id() const { return FId; }

private:
    int FId;
};

// The id of a TCountedMsg, -1 for nullptr, -2 for another class.
int IdOf(const TRQMessage *Msg);
