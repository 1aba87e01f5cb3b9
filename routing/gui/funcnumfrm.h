// The editor of an organisation area's function numbers: number and description per row, a blank row
// for a new number, saving on OK or after the question on Cancel and before the area changes.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QLineEdit;
class TAreaFilterFrame;
class TFuncNumList;
class TListEditor;
class TRQGridFrame;

// The number edit's text while typing: "+" and the digits of Text, with the caret (0-based) kept
// behind the digits that stood before it.
struct TFuncNumTyped
{
    QString Text;
    int Caret = 0;
};
TFuncNumTyped FuncNumTyped(const QString &Text, int Caret);
// "+" followed by the digits of Text.
QString FuncNumCanonical(const QString &Text);

class TFuncNumForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TFuncNumForm(QWidget *Owner = nullptr);
    ~TFuncNumForm() override;

    // Loads the area's numbers into the grid.
    void LoadArea();
    // True when the form may go on: nothing unsaved, the question answered No (with Ask), or every
    // number saved; a failed save asks whether to discard the changes.
    bool SaveChanges(bool Ask);
    void done(int Result) override;

    TFuncNumList *List() const { return FList.get(); }

    TAreaFilterFrame *AreaFilter;
    TRQGridFrame *Grid;
    TListEditor *Binding;
    QLineEdit *edtNumber;
    QLineEdit *edtComment;

private:
    std::unique_ptr<TFuncNumList> FList;
};
