// The task-type chooser of the agent-client settings windows: "Task type" over a drop-down list of
// "[Base configuration]" and the area's task types. A task type whose mark count is 1 or more shows a
// trailing "*"; the texts are refreshed once for any number of requests made before the refresh runs.
// Disabled, the frame shows the base configuration and remembers the task type it had.
#pragma once

#include <QFrame>
#include <QHash>

#include <functional>
#include <memory>

class QComboBox;
class QLabel;
class TOrgArea;
class TTask;
class TTaskList;

class TfmeTask : public QFrame
{
    Q_OBJECT
public:
    explicit TfmeTask(QWidget *Parent = nullptr);
    ~TfmeTask() override;

    // Reads the area's task types, choosing the one chosen before again (the first entry when it is
    // gone); enabled when the area has task types.
    void LoadForOrgArea(TOrgArea *Area);
    TTaskList *Tasks() const { return FTasks.get(); }
    // The chosen task type; null for the base configuration.
    TTask *ChosenTask() const;
    TTask *TaskAt(int Index) const;
    // Chooses the entry of the task type with this key (the first entry for none or an unknown key).
    void ChooseTask(const QString &Key);

    int MarkCount(const QString &TaskKey) const { return FMarks.value(TaskKey); }
    void SetMarkCount(const QString &TaskKey, int Count) { FMarks[TaskKey] = Count; }
    void ClearMarks() { FMarks.clear(); }
    // Asks for a refresh of the texts; requests made before it runs make one refresh.
    void RefreshTexts();
    // How many refreshes ran.
    int Refreshes() const { return FRefreshes; }

    std::function<void()> OnChange;

    QLabel *lblTask = nullptr;
    QComboBox *cbTask = nullptr;

protected:
    void changeEvent(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void DoRefreshTexts();
    QString ChosenKey() const;

    std::unique_ptr<TTaskList> FTasks;
    QHash<QString, int> FMarks;
    QString FRemembered;
    bool FRefreshPending = false;
    int FRefreshes = 0;
};
