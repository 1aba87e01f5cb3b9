// "Copy profile": chosen attributes of one user account (access role, skills, groups, sub-area
// membership, team and primary queue) copied to many others of the user-account window in one bulk
// change. Targets whose sub areas and team would not fit are marked and can be left out.
#pragma once

#include "shell/kit/standardform.h"

#include <QLabel>
#include <QList>
#include <QString>

#include <array>
#include <memory>
#include <vector>

class QCheckBox;
class TAgent;
class TDomainList;
class TRQGridFrame;
class TRQObject;
class TRQObjectList;

// A label that cuts a text too long for it with an ellipsis.
class TEllipsisLabel : public QLabel
{
public:
    explicit TEllipsisLabel(QWidget *Parent = nullptr) : QLabel(Parent) {}
    QString FullText() const { return FFullText; }
    void SetFullText(const QString &Text);
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *Event) override;

private:
    void Elide();
    QString FFullText;
};

class TCopyProfileFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TCopyProfileFrm(QWidget *Owner = nullptr);
    ~TCopyProfileFrm() override;

    // The six attributes, in the order of their boxes.
    enum TBox { cbxRole, cbxSkills, cbxGroups, cbxSubs, cbxPrimSub, cbxPrimQ, cbxCount };

    // The editor grid's current user to the users of its other rows; Queues: the incoming-call queues,
    // the check texts those of the editor's check-box columns. The modal result.
    int ExecuteCopy(TRQGridFrame *EditorGrid, TDomainList *Queues, const QString &UncheckedText,
                    const QString &CheckedText);
    // ExecuteCopy up to showing the dialog.
    void PrepareCopy(TRQGridFrame *EditorGrid, TDomainList *Queues, const QString &UncheckedText,
                     const QString &CheckedText);

    // The role of the user is one the administrator may assign.
    static bool CanReceive(TAgent *Agent);
    void UpdateCompatibility();
    void UpdateOkButton();
    int SelectedTargetCount() const;
    // The bulk change for the selected targets; false (shown) when it failed.
    bool CopyProfile();

    TAgent *Source() const { return FSource; }
    const QList<TAgent *> &Targets() const { return FTargets; }
    // The targets of the incompatibility in force; empty when none is.
    QList<TAgent *> Incompatible() const;
    bool IsIncompatible(const TAgent *Agent) const;
    // The assignable parts of the source (null lists: all of the source's groups or skills).
    const TRQObjectList *CopySubAreas() const { return FCopySubAreas.get(); }
    const TRQObjectList *CopyGroups() const { return FCopyGroups.get(); }
    const TRQObjectList *CopySkills() const { return FCopySkills.get(); }

    TEllipsisLabel *lblCopyFrom;
    QLabel *lblCopyTo;
    std::array<QCheckBox *, cbxCount> FBoxes{};
    std::array<TEllipsisLabel *, cbxCount> FLabels{};
    QCheckBox *chRole, *chSkills, *chGroups, *chSubs, *chPrimSub, *chPrimQ;
    TEllipsisLabel *lblRole, *lblSkills, *lblGroups, *lblSubs, *lblPrimSub, *lblPrimQ;
    TRQGridFrame *rqgTargets;
    QLabel *pnlEmptyInfo;
    QCheckBox *chCompatible;
    QLabel *imgWarning;

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

private:
    void CheckBoxClick(int Box);
    void chCompatibleClick();
    void UpdateCopyTo();
    // Splits the source's groups and skills into what the administrator can assign and the rest.
    void SplitAssignable();
    // The text and hint of a sub-area, group or skill label; Assignable null: all of Items.
    void DescribeAttribute(TEllipsisLabel *Label, const QList<TRQObject *> &Items, const TRQObjectList *Assignable,
                           const QString &Note);
    bool FormCloseQuery();

    TAgent *FSource = nullptr;
    QList<TAgent *> FTargets;
    std::unique_ptr<TRQObjectList> FCopySubAreas, FCopyGroups, FCopySkills;
    // The skills sent with their levels (owned).
    std::vector<std::unique_ptr<TRQObject>> FSkillTerms;
    // Each computed on first use.
    std::unique_ptr<QList<TAgent *>> FTeamOutside, FTeamMissing;
    const QList<TAgent *> *FIncompatible = nullptr;
    QCheckBox *FConcerned = nullptr;
    std::array<bool, cbxCount> FSavedStates{true, true, true, true, true, true};
    QList<int> FSavedWidths;
};
