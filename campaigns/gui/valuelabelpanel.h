// Two small controls of the record import window: a caption with its value that can link to a file of the
// import (the input, the log or the error file), and the rounded marker of a numbered step.
#pragma once

#include <QColor>
#include <QFrame>
#include <QMenu>
#include <QPointer>
#include <QString>

class QLabel;
class TFileHandler;

// "<caption>: <value>"; the caption grey while the value is empty. With a file linked, the value is the
// file's name in blue and underlined (a click opens it, the popup menu is offered), or its error in red.
class TValueLabelPanel : public QFrame
{
    Q_OBJECT
public:
    explicit TValueLabelPanel(const QString &Caption, QWidget *Parent = nullptr);

    QString Caption() const { return FCaption; }
    void SetCaption(const QString &Text);
    QString Value() const;
    // A plain value (unlinks a file).
    void SetValue(const QString &Text);
    void SetValueColour(const QColor &Colour);
    QColor ValueColour() const;
    // Links the file (nullptr unlinks) and shows its state; Refresh shows the state again.
    void SetFileHandler(TFileHandler *Handler);
    TFileHandler *FileHandler() const { return FHandler; }
    void Refresh();
    // True while the value is a link to the file.
    bool IsLinked() const { return FLinked; }
    void SetPopupMenu(QMenu *Menu);
    QMenu *PopupMenu() const { return FMenu; }
    QLabel *CaptionLabel() const { return FCaptionLabel; }
    QLabel *ValueLabel() const { return FValueLabel; }
    // Empties the value and unlinks.
    void Clear();
    // The width both labels need.
    int NeededWidth() const;

signals:
    // The linked file's name was clicked.
    void FileClicked(TValueLabelPanel *Panel);

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void UpdateCaptionColour();

    QString FCaption;
    QLabel *FCaptionLabel;
    QLabel *FValueLabel;
    TFileHandler *FHandler = nullptr;
    QPointer<QMenu> FMenu;
    bool FLinked = false;
    QColor FColour;
};

// A step marker: a rounded rectangle of the given corner radius (a negative radius down to -100 is that
// share of the smaller side), filled and outlined in the given colours.
class TStepShape : public QFrame
{
    Q_OBJECT
public:
    explicit TStepShape(QWidget *Parent = nullptr);
    int Radius() const { return FRadius; }
    void SetRadius(int Value);
    void SetColours(const QColor &Fill, const QColor &Pen);
    QColor FillColour() const { return FFill; }
    QColor PenColour() const { return FPen; }
    // The corner radius in pixels for a control of that size.
    static double CornerRadius(int Radius, const QSize &Size, int PenWidth = 1);

protected:
    void paintEvent(QPaintEvent *Event) override;

private:
    int FRadius = 5;
    QColor FFill;
    QColor FPen;
};
