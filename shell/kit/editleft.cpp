#include "editleft.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QEvent>
#include <QFocusEvent>
#include <QLineEdit>
#include <QTimer>

namespace {

class TEditLeftWatch : public QObject
{
public:
    TEditLeftWatch(QWidget *Edit, std::function<void()> Left, TEditLeft When)
        : QObject(Edit), FEdit(Edit), FClass(Edit->metaObject()), FLeft(std::move(Left)), FWhen(When)
    {
        Edit->installEventFilter(this);
        QLineEdit *typed = qobject_cast<QLineEdit *>(Edit);
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(Edit)) {
            typed = spin->findChild<QLineEdit *>();
            if (typed)
                typed->installEventFilter(this);
            connect(spin, &QAbstractSpinBox::editingFinished, this, [this] { Finished(); });
        } else if (typed) {
            connect(typed, &QLineEdit::editingFinished, this, [this] { Finished(); });
        } else {
            FWhen = TEditLeft::Always; // no finishing of its own: every leaving is one
        }
        // Typing again: the edit reports its own finishing when left (its validator willing).
        if (typed && FWhen == TEditLeft::Edited)
            connect(typed, &QLineEdit::textEdited, this, [this] { FHeld = false; });
        // Sent once the focus-out (and the focus-in of the control now focused) are delivered.
        connect(qApp, &QApplication::focusChanged, this,
                [this](QWidget *Old, QWidget *Now) { FocusChanged(Old, Now); });
    }

    bool eventFilter(QObject *Watched, QEvent *Event) override
    {
        if (Event->type() == QEvent::FocusOut) {
            const Qt::FocusReason reason = static_cast<QFocusEvent *>(Event)->reason();
            FOut = reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason ? TOut::Away
                                                                                           : TOut::Left;
            FRanInOut = false;
            if (FOut == TOut::Away && FWhen == TEditLeft::Always)
                FHeld = true;
            // A menu's focus-out comes with no focus change after it: the next turn of the loop ends it.
            QTimer::singleShot(0, this, [this] { FOut = TOut::None; });
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    enum class TOut { None, Away, Left };

    void Finished()
    {
        if (FOut == TOut::Away) {
            // Held back: the edit reports its finishing once per change, so it is run when the edit
            // is really left.
            FHeld = true;
            return;
        }
        FHeld = false;
        FRanInOut = FOut == TOut::Left;
        Run();
    }

    bool Inside(const QWidget *W) const { return W && (W == FEdit || FEdit->isAncestorOf(W)); }

    void FocusChanged(QWidget *Old, QWidget *Now)
    {
        const TOut out = FOut;
        const bool ran = FRanInOut;
        FOut = TOut::None;
        FRanInOut = false;
        if (out == TOut::Left && Inside(Old) && !ran && FWhen == TEditLeft::Always)
            FHeld = true;
        if (!FHeld || Inside(Now) || QApplication::activePopupWidget())
            return;
        // Left for another control of the window; or, by the edit's own focus-out, for none.
        const bool left = Now ? Now->window() == FEdit->window() : out == TOut::Left && Inside(Old);
        if (!left)
            return;
        FHeld = false;
        if (Acceptable())
            Run();
    }

    bool Acceptable() const
    {
        if (auto *spin = qobject_cast<QAbstractSpinBox *>(FEdit))
            return spin->hasAcceptableInput();
        if (auto *edit = qobject_cast<QLineEdit *>(FEdit))
            return edit->hasAcceptableInput();
        return true;
    }

    // Never from the edit's (or its window's) end: a focus going away while they are destroyed, or with
    // the window hidden, leaves nothing for another control.
    void Run()
    {
        if (FLeft && FEdit->metaObject() == FClass && FEdit->window()->isVisible())
            FLeft();
    }

    QWidget *FEdit;
    const QMetaObject *FClass; // the edit's own class: another one once its destruction has begun
    std::function<void()> FLeft;
    TEditLeft FWhen;
    TOut FOut = TOut::None; // the focus-out being delivered
    bool FRanInOut = false; // Left ran within it
    bool FHeld = false;     // a finishing (or, Always, a leaving) waits for the edit to be really left
};

} // namespace

void OnEditLeft(QWidget *Edit, std::function<void()> Left, TEditLeft When)
{
    new TEditLeftWatch(Edit, std::move(Left), When);
}
