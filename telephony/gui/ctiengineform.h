// "Switches for server based CTI": the CTI engines, the links of the selected
// engine and the switches of one TCTISystem in three grids, with a picture of
// engines, switches and links. The locations editor opens it with its own
// loaded system (Execute) and a read-only mode; OK saves the system.
#pragma once

#include "shell/kit/imagelists.h"
#include "shell/kit/standardform.h"

#include <QImage>
#include <QWidget>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QSplitter;
class TCTIEngine;
class TCTISystem;
class TCTLink;
class TCTSwitch;
class TListEditor;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;
class TSpinEdit;

// The picture control: shows the form's drawn image.
class TCtiPicture : public QWidget
{
    Q_OBJECT
public:
    explicit TCtiPicture(QWidget *Parent = nullptr) : QWidget(Parent) {}
    const QImage &Image() const { return FImage; }
    void SetImage(const QImage &Image);
    QSize sizeHint() const override { return {200, 150}; }

signals:
    void Resized();

protected:
    void paintEvent(QPaintEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;

private:
    QImage FImage;
};

class TCTIEngineForm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCTIEngineForm(QWidget *Owner = nullptr);
    ~TCTIEngineForm() override;

    // The layout kept for the run of the program. Without one the button bars start open.
    class TMyFormData : public TFormData
    {
    public:
        int EnginesWidth = 0;
        int TopHeight = 0;
        int PictureWidth = 0;
        QList<int> EngineWidths;
        int EnginesBar = 2;
        // The links grid's first five widths as fractions of its client width.
        QList<double> LinkFractions{0.25, 0.25, 0.15, 0.1, 0.15};
        int LinksBar = 2;
        // Its first column in the two-column layout.
        double LinkFirstFraction = 0.5;
        QList<int> SwitchWidths;
        int SwitchesBar = 2;
    };
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

protected:
    void showEvent(QShowEvent *Event) override;

public:
    // Shows the system (not owned) and runs the window modally; the modal result.
    int Execute(TCTISystem *System);
    // Fills the grids from a system without showing the window (Execute does it too).
    void SetSystem(TCTISystem *System);
    // Read-only: no cell is editable, no blank rows, Delete refused.
    void SetReadOnly(bool Value);
    bool ReadOnly() const { return FReadOnly; }

    // The validity bits: 1 engines, 2 links, 4 switches (a set bit: an object of that kind is invalid).
    quint8 Validity() const { return FValidity; }
    // The links grid shows the four address and port columns.
    bool SixColumns() const { return FSixColumns; }
    // The drawn picture before any shrinking, its shrink factor (1 none) and how often it was drawn.
    const QImage &FullPicture() const { return FFullPicture; }
    int ShrinkFactor() const { return FShrinkFactor; }
    int DrawCount() const { return FDrawCount; }
    // The text height of the picture's font, the top of an engine's and a switch's box in the picture.
    int TextHeight() const { return FTextHeight; }
    int EngineTop(const TCTIEngine *Engine) const;
    int SwitchTop(const TCTSwitch *Switch) const;
    // Draws now (the window draws after the current event, once for a burst of changes).
    void DrawPicture();
    // Saves the system; false (after the message) when the save failed.
    bool Save();
    // The selected engine (null on the blank row).
    TCTIEngine *SelectedEngine() const;

    QLabel *lblEngines;
    QLabel *lblSwitches;
    QSplitter *splMain;
    QSplitter *splTop;
    QSplitter *splBottom;
    TRQGridFrame *rqgEngines;
    TRQGridFrame *rqgLinks;
    TRQGridFrame *rqgSwitches;
    TCtiPicture *imgLinks;
    QLineEdit *edtEngineName;
    QLineEdit *edtNodeName;
    QComboBox *cbLink;
    QLineEdit *edtLinkName;
    QComboBox *cbSwitch;
    QLineEdit *edtLinkIP;
    TSpinEdit *sedLinkPort;
    QLineEdit *edtSwitchName;
    QComboBox *cbSwitchType;
    QComboBox *cbSwitchGroup;
    // The arrows of the splitter beside the picture: 0 while the picture shows, 1 while it is collapsed.
    TImageList ilArrows{QSize(4, 30)};

private:
    void BuildEngines();
    void BuildLinks();
    void BuildSwitches();
    void SetLinkColumns(bool Six);
    void FillAll();
    void FillEngines();
    void FillSwitches();
    // The links of the selected engine, the switch choice and the blank row.
    void FillLinks();
    void RebuildSwitchChoice();
    // Six columns exactly while a shown link has addresses.
    void UpdateLinkLayout();
    void RefreshEngineRow(const TRQObject *Engine);
    // The name editor of a link's cell (null: the blank row's).
    QWidget *LinkNameEditor(const TRQObject *Link);
    // The cursor to the link's first empty cell that can be edited.
    void MoveToFirstEmptyCell(const TRQObject *Link);
    void CheckValidity();
    void ScheduleDraw();
    // Frees a new engine or switch (and so its links), the links grid emptied first.
    void FreeLinkedObject(TRQObject *Obj);
    void ScheduleLinkRefill();
    QStringList UnusedLinkNames(const TCTIEngine *Engine) const;
    bool LinkEditable(const TRQObject &Obj) const;
    void ApplyLinkWidths();
    // The kept panel sizes, once the splitters have their real extent.
    void ApplyStoredSplits();

    TCTISystem *FSystem = nullptr;
    bool FReadOnly = false;
    bool FSixColumns = false;
    quint8 FValidity = 0;
    bool FDrawPending = false;
    bool FRefillPending = false;
    bool FFitted = false;
    QList<double> FLinkFractions{0.25, 0.25, 0.15, 0.1, 0.15};
    double FLinkFirstFraction = 0.5;
    bool FStoredWidths = false;
    // Kept engines width, top height and picture width (0: none) still to apply.
    int FSplits[3] = {0, 0, 0};
    int FDrawCount = 0;
    int FTextHeight = 0;
    int FShrinkFactor = 1;
    QImage FFullPicture;
    std::unique_ptr<TRQObjectList> FEngineRows;
    std::unique_ptr<TRQObjectList> FLinkRows;
    std::unique_ptr<TRQObjectList> FSwitchRows;
    TListEditor *FEngineBinding = nullptr;
    TListEditor *FLinkBinding = nullptr;
    TListEditor *FSwitchBinding = nullptr;
    QList<const TRQObject *> FEngineOrder;
    QList<const TRQObject *> FSwitchOrder;
};
