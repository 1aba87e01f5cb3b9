// The editor of an organisation area's caller ids (the display numbers outbound calls may show): the
// number as typed and a description per row. Only a session with elevated access may change them.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QLineEdit;
class TANumList;
class TAreaFilterFrame;
class TListEditor;
class TRQGridFrame;
class TRQObject;

// The number edit's text while typing: a "+" only as the first kept character, every digit, a blank
// or "-" only directly after a kept digit; Caret (0-based) stays behind the same kept characters.
struct TANumTyped
{
    QString Text;
    int Caret = 0;
    bool Removed = false;
};
TANumTyped ANumTyped(const QString &Text, int Caret);

class TANumForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TANumForm(QWidget *Owner = nullptr);
    ~TANumForm() override;

    void LoadArea();
    // True when the form may go on (see SaveEditorOrDiscard); always true without elevated access.
    bool SaveChanges(bool Ask);
    void done(int Result) override;
    bool Elevated() const { return FElevated; }
    TANumList *Numbers() const { return FNumbers.get(); }
    // The number edit's check while typing: its hint (empty when the text is fine).
    QString NumberHint(const QString &Text) const;

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *rqgNumbers;
    TListEditor *Binding;
    QLineEdit *edtNumber;
    QLineEdit *edtComment;

private:
    // The number, other than Except, whose normalised form equals that of Text.
    bool IsDuplicate(const QString &Text, const void *Except) const;

    std::unique_ptr<TANumList> FNumbers;
    bool FElevated = false;
    // The number the blank row made last, until the binding says what became of it (compared, never read).
    const TRQObject *FMade = nullptr;
};
