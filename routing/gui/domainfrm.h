// The editor of the queues and waiting lists of one organisation area: one row per queue, in-place
// editors per property, the pairs of collaborating call queues drawn as curves, export and import of
// rows, and one Apply that saves every change in one bundle.
#pragma once

#include "shell/kit/standardform.h"

#include <QHash>
#include <QImage>
#include <QStringList>

#include <array>
#include <memory>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TAreaFilterFrame;
class TANumList;
class TDomain;
class TDomainAddFrm;
class TDomainIconGrid;
class TDomainList;
class TDomainSkillCombFrm;
class TDomainSubAreaFrm;
class TImportMapperForm;
class TListEditor;
class TOrgArea;
class TRQObject;
class TSpinEdit;
class TSubArea;
class TTaskList;

namespace DomainForm {
// The properties a row shows, in column order; Caller ID only while caller ids are enabled.
enum TDataItemType {
    diService,
    diGuiName,
    diSortAlg,
    diAgentAlg,
    diAnnounce,
    diPrio,
    diWeight,
    diSubs,
    diDBName,
    diSkill,
    diMaxCB,
    diCoDomain,
    diShowInAgent,
    diAltText,
    diTask,
    diAgentCount,
    diANumber,
    diCount
};
} // namespace DomainForm

class TDomainFrm : public TStandardForm
{
    Q_OBJECT
public:
    explicit TDomainFrm(QWidget *Owner = nullptr);
    ~TDomainFrm() override;

    TDomainList *List() const { return FList.get(); }
    TOrgArea *OrgArea() const;
    TDomain *CurrentDomain() const;
    TDomain *DomainAt(int ARow) const;
    // The grid column of a property, -1 when not shown.
    int ColumnOf(DomainForm::TDataItemType Item) const { return FColumnOf[Item]; }
    bool CallerIdsEnabled() const { return FANums != nullptr; }

    void LoadLists();
    void FillGrid();
    void RefreshRow(const TDomain *Domain);
    // Saves every change (asking first with Ask); false when not saved.
    bool SaveChanges(bool Ask);
    void UpdateApply();
    void DrawLinks();
    // The message for an unacceptable short name of a new queue, empty when acceptable.
    QString CheckShortName(const QString &Name, const TDomain *Domain) const;
    // The queued button refresh: many requests, one update.
    void RequestUpdateButtons();
    void UpdateButtons();
    // The value check of a cell: 0 valid, 1 invalid, 2 missing.
    int CheckValue(int ACol, int ARow) const;
    // The hint of a data cell (empty when none).
    QString CellHint(int ACol, int ARow) const;
    // The caller-id setting as a cell shows it.
    QString ANumberText(int Setting) const;
    // The text of a partner choice for the current queue: pairs, unpairs or runs the wizard.
    void ChooseCollaborating(TDomain *Domain, const QString &Choice);

    // The buttons' work.
    void AddDomain();
    void EditSubAreas();
    void EditSkillComb();
    void ShowAgents();

    // The import events (the mapper calls them).
    void ImportInit(TImportMapperForm *Mapper);
    void ImportRow(const QStringList &Values, QString &ErrorText, bool &Reject);
    void ExportRow(int ARow, QStringList &Items) const;

    // The wizard and the dialogs (made on first use).
    TDomainAddFrm *AddForm();
    TDomainSubAreaFrm *SubAreaForm();
    TDomainSkillCombFrm *SkillCombForm();
    // The collaboration curves while "Show collaborations" is checked (null image otherwise).
    const QImage &LinksImage() const { return FLinks; }
    // Where the image's first pixel row lies in the grid's cell coordinates.
    int LinksTop() const { return FLinksTop; }

    void done(int Result) override;
    TFormData *GetFormData() override;
    void SetFormData(TFormData *Data) override;

    TAreaFilterFrame *AreaFilter = nullptr;
    TDomainIconGrid *RQGrid = nullptr;
    TListEditor *Binding = nullptr;
    QPushButton *btnAdd = nullptr;
    QPushButton *btnDel = nullptr;
    QPushButton *btnSubArea = nullptr;
    QPushButton *btnSkillComb = nullptr;
    QPushButton *btnAgents = nullptr;
    QPushButton *btnExport = nullptr;
    QPushButton *btnImport = nullptr;
    QCheckBox *chShowLinks = nullptr;
    QPushButton *btnApply = nullptr;
    QLabel *imgWarning = nullptr;
    QAction *miGoTo = nullptr;

    QLineEdit *edtGuiDesc = nullptr;
    QComboBox *cbSortAlg = nullptr;
    QComboBox *cbAgentAlg = nullptr;
    QComboBox *cbAnnounce = nullptr;
    TSpinEdit *sedPrio = nullptr;
    TSpinEdit *sedWeight = nullptr;
    QLineEdit *edtDBName = nullptr;
    TSpinEdit *sedMaxCB = nullptr;
    QComboBox *cbCoDomain = nullptr;
    QLineEdit *edtAltText = nullptr;
    QComboBox *cbTask = nullptr;
    QComboBox *cbANum = nullptr;

protected:
    void showEvent(QShowEvent *Event) override;
    void resizeEvent(QResizeEvent *Event) override;
    bool event(QEvent *Event) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void SetUpColumns(bool WithCallerId);
    void HookGrid();
    void Changed();
    TDomain *AddNewDomain(TDomain *Domain);
    void FreeDomain(TDomain *Domain);
    bool IsCollaborating(const TDomain *D) const;
    bool CanEditCell(DomainForm::TDataItemType Item, const TDomain *D) const;
    DomainForm::TDataItemType ItemOf(int ACol) const;
    QString KindWord(const TDomain *D) const;
    void FillCoDomainItems(TDomain *D);
    bool OutgoingServiceExists() const;

    std::unique_ptr<TDomainList> FList;
    std::unique_ptr<TTaskList> FTasks;
    std::unique_ptr<TANumList> FANums;
    std::unique_ptr<TDomainAddFrm> FAddFrm;
    std::unique_ptr<TDomainSubAreaFrm> FSubAreaFrm;
    std::unique_ptr<TDomainSkillCombFrm> FSkillFrm;
    QStringList FSortAlgs;
    QStringList FAgentAlgs;
    QHash<const TRQObject *, int> FAgentCounts;
    std::array<int, DomainForm::diCount> FColumnOf{};
    std::array<int, DomainForm::diCount> FFieldOf{};
    QImage FLinks;
    int FLinksTop = 0;
    bool FCanAdd = false;
    bool FShown = false;
    bool FButtonsPending = false;
    bool FShowLinksSaved = true;
    QList<int> FSavedWidths;
};
