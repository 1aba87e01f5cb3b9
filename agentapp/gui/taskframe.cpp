/*
 * Offers a base entry at index 0 and, below it, the area's task types sorted by shown text.
 * Entries carry the task type's key, not a pointer; TaskAt looks the object up by that key in
 * FTasks, since the sorted entries need not follow the list's order. FRemembered carries the
 * choice across a reload and across disabling, and changeEvent puts it back on enabling. Mark
 * counts reach the entry texts through a refresh, so SetMarkCount or ClearMarks needs RefreshTexts
 * or a reload after it.
 */
#include "taskframe.h"

#include "base/gui/controlhelpers.h"
#include "model/orgarea.h"
#include "model/task.h"

#include <QComboBox>
#include <QEvent>
#include <QLabel>
#include <QPalette>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString TfBaseConfiguration = QStringLiteral("[") + QStringLiteral("Base configuration") + QStringLiteral("]");

} // namespace

TfmeTask::TfmeTask(QWidget *Parent) : QFrame(Parent), FTasks(std::make_unique<TTaskList>())
{
    setObjectName(QStringLiteral("fmeTask"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    lblTask = new QLabel(QStringLiteral("Task type"), this);
    lblTask->setObjectName(QStringLiteral("lblTask"));
    cbTask = new QComboBox(this);
    cbTask->setObjectName(QStringLiteral("cbTask"));
    lblTask->setBuddy(cbTask);
    layout->addWidget(lblTask);
    layout->addWidget(cbTask);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    cbTask->addItem(TfBaseConfiguration);
    cbTask->installEventFilter(this);
    connect(cbTask, &QComboBox::currentIndexChanged, this, [this] {
        // OnChange is a plain function, which blocking the frame's signals would not stop, so this
        // is checked by hand.
        if (OnChange && !signalsBlocked())
            OnChange();
    });
    setEnabled(false);
}

TfmeTask::~TfmeTask() = default;

QString TfmeTask::ChosenKey() const
{
    return cbTask->currentData().toString();
}

void TfmeTask::LoadForOrgArea(TOrgArea *Area)
{
    // A disabled frame shows entry 0, whose empty key would overwrite the remembered one.
    if (isEnabled())
        FRemembered = ChosenKey();
    {
        const QSignalBlocker block(cbTask);
        cbTask->clear();
        FTasks->FreeObjects();
        if (Area)
            FTasks->LoadFromDB(Area);
        QList<TTask *> tasks;
        for (int i = 0; i < FTasks->Count(); ++i)
            tasks << FTasks->GetItem(i);
        std::sort(tasks.begin(), tasks.end(), [](const TTask *a, const TTask *b) {
            return QString::localeAwareCompare(a->DisplayText(), b->DisplayText()) < 0;
        });
        cbTask->addItem(TfBaseConfiguration);
        for (TTask *t : tasks)
            cbTask->addItem(t->DisplayText(), t->DBName());
        // Not found (-1) and 0 both lead to the base entry; a disabled frame stays on it and keeps
        // FRemembered for later.
        const int at = cbTask->findData(FRemembered);
        cbTask->setCurrentIndex(isEnabled() && at > 0 ? at : 0);
    }
    DoRefreshTexts();
}

TTask *TfmeTask::TaskAt(int Index) const
{
    if (Index <= 0 || Index >= cbTask->count())
        return nullptr;
    return static_cast<TTask *>(FTasks->GetByDBName(cbTask->itemData(Index).toString()));
}

TTask *TfmeTask::ChosenTask() const
{
    return TaskAt(cbTask->currentIndex());
}

void TfmeTask::ChooseTask(const QString &Key)
{
    const int at = Key.isEmpty() ? 0 : cbTask->findData(Key);
    cbTask->setCurrentIndex(at > 0 ? at : 0);
}

void TfmeTask::RefreshTexts()
{
    update();
    if (FRefreshPending)
        return;
    FRefreshPending = true;
    // With the frame as context, the call is dropped if the frame is destroyed first.
    QMetaObject::invokeMethod(this, [this] { DoRefreshTexts(); }, Qt::QueuedConnection);
}

void TfmeTask::DoRefreshTexts()
{
    // Cleared first, so a request made during the loop queues another refresh.
    FRefreshPending = false;
    ++FRefreshes;
    for (int i = 1; i < cbTask->count(); ++i) {
        const TTask *t = TaskAt(i);
        if (!t)
            continue;
        // Built from DisplayText, not from the entry's present text, so stars do not pile up.
        const QString text = t->DisplayText() + (MarkCount(t->DBName()) >= 1 ? QStringLiteral("*") : QString());
        if (cbTask->itemText(i) != text)
            cbTask->setItemText(i, text);
    }
}

void TfmeTask::changeEvent(QEvent *Event)
{
    QFrame::changeEvent(Event);
    if (Event->type() != QEvent::EnabledChange)
        return;
    QPalette pal = cbTask->palette();
    if (isEnabled()) {
        // Moving the index here runs OnChange when a task type comes back.
        const int at = cbTask->findData(FRemembered);
        cbTask->setCurrentIndex(at > 0 ? at : 0);
        pal.setColor(QPalette::Text, palette().color(QPalette::Active, QPalette::WindowText));
    } else {
        // Read before the index goes to 0, or the key would be lost.
        FRemembered = ChosenKey();
        cbTask->setCurrentIndex(0);
        pal.setColor(QPalette::Text, palette().color(QPalette::Disabled, QPalette::WindowText));
    }
    cbTask->setPalette(pal);
}

bool TfmeTask::eventFilter(QObject *Watched, QEvent *Event)
{
    // The drop-down list as wide as the widest entry.
    if (Watched == cbTask && (Event->type() == QEvent::MouseButtonPress || Event->type() == QEvent::KeyPress))
        SetComboDropWidth(cbTask, 0);
    return QFrame::eventFilter(Watched, Event);
}
