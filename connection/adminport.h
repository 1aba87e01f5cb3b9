// The port thread of the administration client's session: converts the
// session's owner messages to protocol messages and received protocol
// messages to owner messages.
#pragma once

#include "rqport.h"

class TAdminPort : public TRQPort
{
public:
    explicit TAdminPort(IRQMsgHandler *Owner, QObject *Parent = nullptr);
    ~TAdminPort() override;

    // Public for tests and tools; the thread calls them itself.
    std::unique_ptr<TRQMessage> APIToOwnerMsg(const TGravonMsg &Msg) override;
    std::unique_ptr<TGravonMsg> OwnerToAPIMsg(const TRQMessage &Msg) override;
};
