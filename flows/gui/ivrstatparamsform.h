// The dialog in which the administrator chooses the call parameters recorded for IVR statistics (the
// distribution order of the server event 3123).
#pragma once

#include "shell/kit/standardform.h"

#include <QSet>

#include <memory>

class TCallParamList;
class TCallParamStore;
class TCallParameter;
class TRQGridFrame;

// The server event whose call-parameter order the IVR statistics record.
inline constexpr int IvrStatEventId = 3123;

class TIvrStatParamsForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TIvrStatParamsForm(QWidget *Owner = nullptr);
    ~TIvrStatParamsForm() override;

    TRQGridFrame *rqgParams;

    // Shows the dialog modally for the store's readable parameters; the modal result.
    int ShowForStore(TCallParamStore &Store);
    // The chosen parameters in their stored order (the parameters belong to the store).
    TCallParamList *Selection() const { return FSelection.get(); }
    // Rows whose tick differs from what was last stored.
    bool HasPending() const { return !FPending.isEmpty(); }

    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    void Fill();
    void Toggled(int ARow, bool Checked);
    // Brings the selection in line with the grid and stores it; false after a failed attempt.
    bool StoreSelection();

    TCallParamStore *FStore = nullptr;
    std::unique_ptr<TCallParamList> FSelection;
    bool FRead = false;
    // Parameters whose tick was changed since the selection was last stored.
    QSet<const TCallParameter *> FPending;
};
