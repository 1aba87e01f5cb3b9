/*
 * Builds the export panel as four boxes with four radio buttons each and links every button
 * position to a tag through one table, which Mode reads and SetMode searches. SetCount narrows the
 * choices of a box to what the number of items allows and may move the checked button while doing
 * so. The constructor makes all the buttons first and then sets the default suffixes, because
 * SetSuffix writes into a button's tooltip. Nothing is exported here: a caller reads Mode, Count
 * and Suffix per block.
 */
#include "saveagentsdlg.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Button order in a box and the tag each stands for.
constexpr std::array<int, 4> kSaveAgentsTags = {1, 2, 3, 0};

// Keeps what stands before the first '|', so "Short.|Long text" gives "Short."; a hint without a
// '|' comes back whole.
QString SaveAgentsShortHint(const QString &Hint)
{
    return Hint.section(QLatin1Char('|'), 0, 0);
}

} // namespace

TSaveAgentsDialog::TSaveAgentsDialog(QWidget *Owner) : QFileDialog(Owner)
{
    setObjectName(QStringLiteral("SaveAgentsDialog"));
    // Must stay set: the panel is put into the dialog's own grid layout further down, and a native
    // dialog has no widgets to add it to.
    setOption(QFileDialog::DontUseNativeDialog, true);
    setAcceptMode(QFileDialog::AcceptSave);
    // Lets the user type the name of a file that does not exist yet.
    setFileMode(QFileDialog::AnyFile);
    DetailPanel = new QWidget(this);
    DetailPanel->setObjectName(QStringLiteral("DetailPanel"));
    auto *panel = new QVBoxLayout(DetailPanel);
    panel->setContentsMargins(6, 6, 6, 6);
    const std::array<std::pair<const char *, const char *>, 4> blocks = {
        {{"Subs", "Subareas"}, {"Groups", "Groups"}, {"Skills", "Skills"}, {"Other", "Other"}}};
    const std::array<const char *, 4> names = {"Cols", "Col", "File", "Skip"};
    for (std::size_t b = 0; b < blocks.size(); ++b) {
        auto *box = new QGroupBox(QStringLiteral("Export %1 as:").arg(QString::fromLatin1(blocks[b].second)), DetailPanel);
        box->setObjectName(QStringLiteral("gb") + QString::fromLatin1(blocks[b].first));
        auto *grid = new QGridLayout(box);
        auto *group = new QButtonGroup(box);
        // The first caption is a placeholder until SetCount writes the real number into it.
        const std::array<QString, 4> captions = {QStringLiteral("%d columns"), QStringLiteral("one column"),
                                                 QStringLiteral("separate file"), QStringLiteral("Don't")};
        for (std::size_t i = 0; i < 4; ++i) {
            auto *rb = new QRadioButton(captions[i], box);
            rb->setObjectName(QStringLiteral("rb") + QString::fromLatin1(blocks[b].first) + QString::fromLatin1(names[i]));
            // The id given here is the tag, not the position: the fourth button, "Don't", gets 0.
            group->addButton(rb, kSaveAgentsTags[i]);
            Buttons[b][i] = rb;
        }
        Buttons[b][0]->setToolTip(SaveAgentsShortHint(QStringLiteral(
            "Exports this as separate columns in the main file.|Selecting this option will add each item as a\r\n"
            "separate column in the main export file.")));
        Buttons[b][1]->setToolTip(SaveAgentsShortHint(QStringLiteral(
            "Exports this as a single extra column in the main file.|Selecting this option will add each present item\r\n"
            "as a comma-separated list into a single column of\r\nthe main export file.")));
        Buttons[b][3]->setToolTip(SaveAgentsShortHint(QStringLiteral(
            "Do not export this extra data.|Selecting this option will exclude this extra data\r\nfrom the export, "
            "and thereby saving column space\r\nin case this particular data of interest in the\r\nexport file.")));
        // Three one under the other, "Don't" beside "one column".
        grid->addWidget(Buttons[b][0], 0, 0);
        grid->addWidget(Buttons[b][1], 1, 0);
        grid->addWidget(Buttons[b][2], 2, 0);
        grid->addWidget(Buttons[b][3], 1, 1);
        // Columns is the starting choice in all four boxes; SetCount moves it when the count is 0
        // or 1.
        Buttons[b][0]->setChecked(true);
        Boxes[b] = box;
        panel->addWidget(box);
    }
    panel->addStretch(1);
    // Beside the dialog's own controls.
    if (auto *grid = qobject_cast<QGridLayout *>(layout()))
        grid->addWidget(DetailPanel, 0, grid->columnCount(), grid->rowCount(), 1);
    // Needs the separate-file buttons to exist, since their tooltips are set along with the
    // suffixes.
    SetSuffix(sbSubAreas, QStringLiteral("_subareas"));
    SetSuffix(sbGroups, QStringLiteral("_groups"));
    SetSuffix(sbSkills, QStringLiteral("_skills"));
    SetSuffix(sbOther, QStringLiteral("_other"));
}

// Turns the position of the checked button into its tag: with the second button checked the result
// is 2, with the fourth it is 0.
int TSaveAgentsDialog::Mode(TBlock Block) const
{
    for (std::size_t i = 0; i < 4; ++i)
        if (Buttons[Block][i]->isChecked())
            return kSaveAgentsTags[i];
    return 0;
}

// A tag that is not in the table matches no button and leaves the choice as it was. Whether the
// button is enabled is not looked at.
void TSaveAgentsDialog::SetMode(TBlock Block, int Mode)
{
    for (std::size_t i = 0; i < 4; ++i)
        if (kSaveAgentsTags[i] == Mode)
            Buttons[Block][i]->setChecked(true);
}

void TSaveAgentsDialog::SetCount(TBlock Block, int Count)
{
    // The counts start at -1, so a first call with 0 still gets past this test. A repeated count
    // returns here and keeps what the user has chosen meanwhile.
    if (FCounts[Block] == Count)
        return;
    FCounts[Block] = Count;
    auto &b = Buttons[Block];
    b[0]->setText(QStringLiteral("%1 columns").arg(Count));
    if (Count == 0) {
        // "Don't" stays checked when a later call raises the count again; that call enables the
        // buttons but does not restore the earlier choice.
        b[3]->setChecked(true);
        Boxes[Block]->setEnabled(false);
        return;
    }
    Boxes[Block]->setEnabled(true);
    // Undoes the disabling of the columns button left by an earlier count of 1.
    for (QRadioButton *rb : b)
        rb->setEnabled(true);
    // With one item, columns and one column would come to the same. A box set to columns moves to
    // one column before its first button is disabled, so the checked button is not a disabled one.
    if (Count == 1) {
        if (b[0]->isChecked())
            b[1]->setChecked(true);
        b[0]->setEnabled(false);
    }
}

void TSaveAgentsDialog::SetSuffix(TBlock Block, const QString &Suffix)
{
    FSuffixes[Block] = Suffix;
    Buttons[Block][2]->setToolTip(QStringLiteral("Exports this as a separate file with suffix %1.").arg(Suffix));
}
