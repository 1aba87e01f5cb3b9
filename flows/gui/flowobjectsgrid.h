// The rows of the flow editor's objects grid: the Info summary of each object type, the status icons of
// the description column and their hints, and what a drawn row still has to read. Types whose summary
// needs their own class register a row rule; a type without one shows no Info and reads nothing.
#pragma once

#include "shell/kit/imagelists.h"

#include <QList>
#include <QString>

#include <functional>

class TFlowObject;
class TOutlet;

// The status icons of the description column (16 by 16): access numbers, assignments, timers, IVR
// statistics, then the four states of a phrase or menu object (FlowStatusState + state).
enum TFlowStatusImage {
    FlowStatusAccessNumbers = 0,
    FlowStatusAssignments = 1,
    FlowStatusTimers = 2,
    FlowStatusIvrStatistics = 3,
    FlowStatusState = 4
};
const TImageList &FlowStatusImages();

// What one object type adds to its row. Every hook may be empty.
struct TFlowObjectRowRule
{
    // The Info cell.
    std::function<QString(TFlowObject &)> Info;
    // The hint of a non-empty Info cell.
    std::function<QString(TFlowObject &)> InfoHint;
    // The state icon (0 to 3; -1: none) and its hint.
    std::function<int(TFlowObject &)> State;
    std::function<QString(TFlowObject &, int)> StateHint;
    // The drawn Info cell (Col 3) or description cell (Col 4) needs data that is not read yet.
    std::function<bool(TFlowObject &, int Col)> NeedsLoad;
    // Reads that data (one object per tick of the load timer). Without it: details and outlets.
    std::function<void(TFlowObject &)> Load;
};
void RegisterFlowObjectRowRule(int TypeId, TFlowObjectRowRule Rule);
// The rule of a type (an empty one when none is registered).
const TFlowObjectRowRule &FlowObjectRowRule(int TypeId);

// --- Texts shared with the type rules ---

// The switch summary. ControlKind 1: "Open" (state 1) or "Closed" (state 2); other kinds the name of
// the controlling object (kind 3 without one: "[Current entrance]"). WithPrefix: "Controlled by %s: %s".
QString SwitchInfoText(bool FullyLoaded, int ControlKind, int State, const QString &ControlName, bool WithPrefix);
// The switch control kind's name ("Schedule", "Entrance", ...); empty for kind 1 and unknown kinds.
QString SwitchControlKindName(int ControlKind);
// A phrase object's read format by number (1-12): "Number 1 (a1)", "Long date 1 - "yyyy mm dd" (d1)".
QString PhraseReadFormatName(int Format);

// One DTMF choice and one phrase of a menu, as the menu's row shows them.
struct TMenuRowChoice
{
    QString Choice;
    bool Enabled = false;
    int OutletId = 0;
    QString OutletName;
};
struct TMenuRowPhrase
{
    QString Name;
    bool Active = false;
    bool HasItem = false;
    QString SoundFile;
};
struct TMenuRowData
{
    bool DetailsLoaded = false;
    bool PhrasesLoaded = false;
    bool Enabled = true;
    QList<TMenuRowChoice> Choices;
    QList<TMenuRowPhrase> Phrases;
    // The display text of the last outlet's target (empty without target).
    QString LastTargetText;
};
QString MenuInfoText(const TMenuRowData &Menu);
QString MenuHintText(const TMenuRowData &Menu);
// -1 phrases not read, 0 no assigned phrase, 1 all inactive, 2 an active one lacks item or sound, 3 fine.
int MenuRowState(const TMenuRowData &Menu);
QString MenuStateHint(int State);

// The hint of the access numbers of an object ("Access numbers:" and one line per B-number).
QString AccessNumbersHintText(TFlowObject &Object);
// The disconnected-exits hint of an object.
QString DisconnectedExitsHintText(TFlowObject &Object);
