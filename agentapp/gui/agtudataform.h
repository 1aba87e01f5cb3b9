// The contact-data window of the agent client, per organisation area and contact type: the keys shown,
// in order, with their lines and entry principle; per task type the entry principle can be overridden
// (task mode: only the principle column is editable). Changing the type or the area asks to save first.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QAction;
class QComboBox;
class QLabel;
class QMenu;
class TAreaFilterFrame;
class TGridRowMoveFrame;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSpinEdit;
class TUdataContactType;
class TUdataFieldList;
class TUdataUdata;
class TfmeTask;

enum TAgtUdataColumn { aucDBName, aucGuiName, aucLines, aucMode };

class TAgtUdataFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TAgtUdataFrm(QWidget *Owner = nullptr);
    ~TAgtUdataFrm() override;

    TUdataFieldList *Fields() const { return FFields.get(); }
    TUdataContactType *CurrentType() const { return FType; }
    // A task type is chosen.
    bool TaskMode() const;
    QString ShownTaskKey() const;
    // The text of the type's combo-box entry: its display text, " (n)" after it for n selected keys.
    static QString TypeText(const TUdataContactType &Type);
    // The entry-principle text of a field as the grid shows it now.
    QString ModeText(const TUdataUdata &Field) const;

    // Shows the chosen contact type (the task frame loaded, the grid filled, the marks counted).
    void ShowType();
    void AddRow();
    void DeleteRow();
    void UndoDelete();
    // Saves the current type when it has changes; false with the message in Error (Own: one of the
    // program's own failures).
    bool Save(QString &Error, bool *Own = nullptr);

    QLabel *lblContactSourceType = nullptr;
    QComboBox *cbContactSourceType = nullptr;
    TAreaFilterFrame *AreaFilter = nullptr;
    TfmeTask *fmeTask = nullptr;
    TRQGridFrame *cggKeys = nullptr;
    TGridRowMoveFrame *rmfUpDown = nullptr;
    QLabel *lblAddHelp = nullptr;
    QMenu *pumEdit = nullptr;
    QAction *actAdd = nullptr;
    QAction *actDel = nullptr;
    QAction *actUndo = nullptr;
    QComboBox *cbGuiName = nullptr;
    TSpinEdit *sedLines = nullptr;
    QComboBox *cbMode = nullptr;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetUpGrid();
    void FillTypes(const QString &Key);
    void FillRows();
    void FillGuiNames(TUdataUdata *RowKey);
    void FillModes(const TUdataUdata *Field);
    void ModeChanged();
    void CountMarks();
    void UpdateActions();
    // The row takes the available field of that key.
    void ChooseKey(TRQObject &Row, const QString &Key);
    // The key of the first available field shown with that text.
    QString KeyOfText(const QString &Text) const;
    void WriteMode(TRQObject &Row, const QString &Text);
    void DropKeylessRow();
    int RowPosition(const TRQObject *Row) const;
    bool AskSave();
    TUdataUdata *RowField(int ARow) const;

    std::unique_ptr<TUdataFieldList> FFields;
    std::unique_ptr<TRQObjectList> FRows;
    std::unique_ptr<TRQObject> FKeyless;
    TListEditor *FBinding = nullptr;
    TUdataContactType *FType = nullptr;
    bool FTaskMode = false;
    // The task type whose entry principles the grid shows (empty: the base configuration); an editor
    // opened before another task type is chosen writes to this one.
    QString FShownTask;
};
