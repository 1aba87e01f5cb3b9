// What the two record windows (callback records, campaign records) do alike with the selected rows of
// their record grid: read them, enable the operations they allow, edit or duplicate them through the
// call record window, and drop the rows of records erased.
#pragma once

#include "campaigns/callrecord.h"
#include "shell/kit/gridframe.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <utility>

class QAction;
class TCallRecord;
class TCallRecordAddFrm;
class TCallRecordList;
class TRQObject;
class TUdata;
class TUdataList;

// How many rows the grid's selection spans (0 when none).
int SelectedCallRecordRows(const TRQGridFrame *Grid);
// The records of the selected rows, top first (the caption row and empty rows left out).
QList<TCallRecord *> SelectedCallRecords(const TRQGridFrame *Grid);
// Each action enabled while one of the records allows its operation.
void EnableCallRecordActions(const QList<TCallRecord *> &Records,
                             std::initializer_list<std::pair<QAction *, TCallRecOperation>> Actions);
// True when the records are all of one class; the user is told otherwise.
bool CallRecordsOfOneClass(const QList<TCallRecord *> &Records);
// One record (One) edited in the form, or several of one class together (those that may be edited);
// Refill shows a record's row again. False when the records were not of one class.
bool EditCallRecords(TCallRecordAddFrm &Form, const QList<TCallRecord *> &Records, bool One, TUdataList *Keys,
                     const std::function<void(TCallRecord *)> &Refill);
// One record (One) duplicated through the form, or several of one class together; Added takes each new
// copy in turn. False when the records were not of one class.
bool DuplicateCallRecords(TCallRecordAddFrm &Form, const QList<TCallRecord *> &Records, bool One,
                          TUdataList *Keys, const std::function<void(TCallRecord *)> &Added);
// The rows of Rows whose records were erased leave the grid; the records leave List and are freed.
void DropErasedCallRecords(TRQGridFrame *Grid, const TGridRect &Rows, TCallRecordList &List);
// A record field's text in a record grid: a value of a value set by its display text (the record status
// as it is), a date-time as "yyyy-mm-dd hh:nn:ss", anything else as it is; empty without a field.
QString CallRecordCellText(const TUdata *Field);
// The line above an export: the organisation area the records are of.
QStringList CallRecordsExportHeader(const TRQObject *Area);
