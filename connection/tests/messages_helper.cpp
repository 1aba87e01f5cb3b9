/*
 * Defines the counter of live messages and reads a test id by dynamic cast.
 */
#include "messages_helper.h"

std::atomic<int> TCountedMsg::Live = 0;

int IdOf(const TRQMessage *Msg)
{
    if (!Msg) {
        return -1;
    }
    const auto *counted = dynamic_cast<const TCountedMsg *>(Msg);
    return counted ? counted->Id() : -2;
}
