// One version of an information-guide record: title, text and, per search key, a one-column grid of
// search values that always ends in one empty row.
#pragma once

#include <QFrame>

#include <array>
#include <memory>
#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;
class TCategory;
class TExRichEdit;
class TListEditor;
class TRQGridFrame;
class TRQObjectList;
class TUdata;

class TIGRecordFrame : public QFrame
{
    Q_OBJECT
public:
    static constexpr int MaxGrids = 5;
    static constexpr int TitleMaxLength = 60;

    explicit TIGRecordFrame(QWidget *Parent = nullptr);
    ~TIGRecordFrame() override;

    QString Title() const;
    void SetTitle(const QString &Value);
    QString Text() const;
    void SetText(const QString &Value);
    void SetMaxTextLength(int Value) { FMaxTextLength = Value; }
    int MaxTextLength() const { return FMaxTextLength; }

    // Above 4 gives 5, below 2 gives 1; the grids past the count are hidden, then laid out.
    void SetKeyCount(int Value);
    int KeyCount() const { return FKeyCount; }
    // The search keys (copies), one per grid in order; the grid's caption is the key's display name.
    void ClearKeys();
    void AddKey(const TUdata &Key);
    const TCategory *Key(int Grid) const;
    // The key of a grid, found by the grid's caption.
    const TCategory *KeyOfGrid(const TRQGridFrame *Grid) const;
    // The values of a grid, in row order (the empty last row left out); setting them fills the grid.
    QStringList Values(int Grid) const;
    void SetValues(int Grid, const QStringList &Values);

    bool Editable() const { return FEditable; }
    void SetEditable(bool Value);
    bool Modified() const { return FModified; }
    void ClearModified();
    // The shown version counts as changed (a new record, or Confirm saving a pending edit first).
    void MarkModified() { FModified = true; }

    TRQGridFrame *GridFrames(int Index) const { return FGrids.at(std::size_t(Index)); }

    QLabel *lblTitle = nullptr;
    QLabel *lblText = nullptr;
    QLineEdit *edtTitle = nullptr;
    TExRichEdit *memText = nullptr;
    // A grid's in-place editor: a drop-down list "cbList" for a key with a value set, else an edit "edtList".
    QWidget *pnlGrids = nullptr;

    static QString TextHint();

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void LayOutGrids();
    void HideEditors();
    void SetUpGrid(int Index);
    void DropEmptiedRows(int Index);
    void DeleteValueRow(int Index, int Row);
    void memTextExit();

    std::array<TRQGridFrame *, MaxGrids> FGrids{};
    std::array<TListEditor *, MaxGrids> FBindings{};
    std::array<std::unique_ptr<TRQObjectList>, MaxGrids> FValues;
    std::vector<std::unique_ptr<TCategory>> FKeys;
    int FKeyCount = 1;
    int FMaxTextLength = 0;
    bool FEditable = true;
    bool FModified = false;
    bool FCheckingText = false;
};
