// A model whose loaded mark is set before its reads (its parts made first, the rows read into them): the
// scope takes the mark back when a read raises, so that the model counts as loaded only when every read
// succeeded and the next use reads again instead of showing values nobody read.
#pragma once

#include <functional>
#include <utility>

class TLoadScope
{
public:
    // Unload: what forgets the parts made so far (the model's own "not loaded").
    explicit TLoadScope(std::function<void()> Unload) : FUnload(std::move(Unload)) {}
    ~TLoadScope()
    {
        if (!FDone && FUnload)
            FUnload();
    }
    TLoadScope(const TLoadScope &) = delete;
    TLoadScope &operator=(const TLoadScope &) = delete;

    // Every read succeeded: the model stays loaded.
    void Done() { FDone = true; }

private:
    std::function<void()> FUnload;
    bool FDone = false;
};
