// The login messages: the "Organisation area" tab edits the message of an area or one of its sub areas,
// the "Global" tab the global one; each tab is shown by its own right. OK saves both lists; the area
// choice asks first.
#pragma once

#include "shell/kit/standardform.h"

#include <memory>

class QCheckBox;
class QPlainTextEdit;
class QTabBar;
class QTabWidget;
class TAreaFilterFrame;
class TLoginMsg;
class TLoginMsgList;

class TLoginMessageFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TLoginMessageFrm(QWidget *Owner = nullptr);
    ~TLoginMessageFrm() override;

    TLoginMsgList *AreaList() const { return FAreaList.get(); }
    TLoginMsgList *GlobalList() const { return FGlobalList.get(); }
    // The key of the "Organisation area" tab: the chosen sub area, or the area for both pseudo sub areas.
    QString SelectedKey() const;
    // Leaving a memo (the area's for the selected key, the global one for "globalMsg"); false while its text
    // is refused and the administrator goes on editing it.
    bool MemoExit(bool Global);
    // The memo has the focus, or shows another text than its key's message holds (an undo after
    // leaving it): it is left before a save.
    bool MemoToLeave(bool Global) const;
    // The area's check box on leaving, the global one on click.
    void CheckExit(bool Global);
    // Both lists; each failure shown; true when both were saved.
    bool SaveMessages();

    QTabWidget *pcTabs;
    QWidget *tsOrgArea;
    QWidget *tsGlobal;
    TAreaFilterFrame *AreaFilter;
    QPlainTextEdit *memOrg;
    QCheckBox *chOrg;
    QPlainTextEdit *memGlobal;
    QCheckBox *chGlobal;

protected:
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void LoadGlobal();
    void LoadArea();
    void ShowSelected();
    bool Modified() const;

    std::unique_ptr<TLoginMsgList> FAreaList;
    std::unique_ptr<TLoginMsgList> FGlobalList;
    bool FShowing = false;
    bool FAsking = false; // the refused-text question is up
    QTabBar *FTabBar = nullptr;
};
