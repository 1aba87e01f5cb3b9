#pragma once

// A one-line filter bar: an edit for the filter text, a pop-up menu that
// chooses how the text is matched, a button or an image at its right end, and
// a delay so that typing does not refilter on every key. OnFilterChange tells
// the owner; Match tests an item text with the chosen mode.

#include "shell/core/matchmode.h"

#include <QFrame>

class QAction;
class QLabel;
class QLineEdit;
class QMenu;
class QTimer;
class QToolButton;

class TFilterFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TFilterFrame(QWidget *parent = nullptr);

    QLineEdit *edtFilter = nullptr;
    QToolButton *btnFilter = nullptr;
    QLabel *imgFilter = nullptr;
    QTimer *tmrDelay = nullptr;
    QMenu *pumMode = nullptr;
    QAction *miCase = nullptr;
    QAction *miEquals = nullptr;
    QAction *miBegins = nullptr;
    QAction *miContains = nullptr;
    QAction *miUndo = nullptr;
    QAction *miCut = nullptr;
    QAction *miCopy = nullptr;
    QAction *miPaste = nullptr;
    QAction *miSelAll = nullptr;

    // The edit is shown. Switching off while the button is hidden shows the button first.
    bool Active() const;
    void SetActive(bool active);
    // The filter text; empty while the frame is inactive.
    QString Text() const;
    void SetText(const QString &text);
    // The mode as the menu's checks give it. Writing a number outside 0..5 raises
    // ERQException "Invalid filter mode" and changes nothing.
    TMatchMode Mode() const;
    void SetMode(int mode);
    bool CaseSens() const;
    // A new value restarts the delay.
    void SetCaseSens(bool caseSens);
    // The delay in ms; 0 reports every change at once.
    int Delay() const;
    void SetDelay(int ms);
    QString EditHint() const;
    void SetEditHint(const QString &hint);
    // The edit's cue text, shown even while the edit has the focus.
    QString TextHint() const;
    void SetTextHint(const QString &hint);
    // The button is shown and the image hidden, or the reverse.
    bool ShowBtn() const;
    void SetShowBtn(bool show);

    // Whether the item text matches the filter text in the current mode.
    bool Match(const QString &filterText, const QString &itemText) const;
    TMatchFunction MatchFunction() const { return FMatch; }

    // The button's click: shows or hides the edit.
    void btnFilterClick();

signals:
    void OnFilterChange();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    void ModeItemClick();
    void RestartDelay();
    void DelayElapsed();
    void ChooseMatchFunction();
    bool ManagedByLayout() const;

    TMatchFunction FMatch = nullptr;
    QRect FExpandedBounds;
};
