// The table format window: renames a record table format or makes a new one from it, and chooses, orders
// and sizes its columns. Opened from the "Table format" submenu of the campaign records window.
#pragma once

#include "base/rqobjectlist.h"
#include "shell/kit/standardform.h"

#include <QPoint>
#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class TSelListFrame;
class TTableFormat;

class TTableFormatForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TTableFormatForm(QWidget *Owner = nullptr);
    ~TTableFormatForm() override;

    // Edits Format with the columns of AvailableColumns (the default format's) to choose from; on OK Format
    // may be a new format, added to Formats. The modal result.
    int EditFormat(TTableFormat *&Format, const TRQObjectList &AvailableColumns, TRQObjectList &Formats);

    // Why the name in the edit is refused (empty when it is not).
    QString NameError() const;

    QLabel *lblName = nullptr;
    QLineEdit *edtName = nullptr;
    QRadioButton *rbRename = nullptr;
    QRadioButton *rbNew = nullptr;
    TSelListFrame *slfColumns = nullptr;
    QCheckBox *chLocal = nullptr;

    // The colour of a refused name and of an empty column choice.
    static QColor ErrorColour();
    // Where the window's top-left corner goes when it shows (screen coordinates).
    void PlaceAt(const QPoint &TopLeft);
    QPoint Place() const { return FPlace; }

protected:
    bool FormKeyDown(QKeyEvent *Event) override;
    void setVisible(bool Visible) override;

private:
    void Check();
    void Accept();
    void FreeWorkingColumns();

    QWidget *pnlHeader = nullptr;
    QPoint FPlace;
    bool FPlaced = false;
    TTableFormat *FFormat = nullptr;
    TTableFormat *FResult = nullptr;
    TRQObjectList *FFormats = nullptr;
    // The columns the frame moves: copies of the format's and of the available ones, owned here, so that
    // Cancel leaves the format as it was.
    TRQObjectList FWorking;
};
