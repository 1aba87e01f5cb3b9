/*
 * Turns the ticked criteria into one condition text and runs it against the address book chosen in
 * the combo box. Each criterion frame gives its own condition, or empty text while its box is
 * clear; the search frame joins the non-empty ones with AND and builds an entry list from the
 * book's id and that text. The combo box holds plain pointers to books that belong to the window,
 * so ClearBooks has to run before those books are freed. The entries found stay in the frame until
 * the next search, FreeResults or the frame's end.
 */
#include "phonebooksearchfrm.h"

#include "phonebookgui.h"

#include "base/exceptions.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Names the translation context outright, so texts of the criterion frame and of the search frame
// are looked up in the same place, not under the class that happens to ask.
QString SearchTr(const char *text)
{
    return QCoreApplication::translate("TPhonebookSearchFrm", text);
}

// Built at the first call and then shared by reference; the order here is the order of the OR
// terms in the telephone condition.
const QStringList &PhoneAttrs()
{
    static const QStringList attrs = {QStringLiteral("telephoneNumber"), QStringLiteral("mobile"),
                                      QStringLiteral("homePhone"),       QStringLiteral("exchange"),
                                      QStringLiteral("facsimilePhoneNumber"), QStringLiteral("pager")};
    return attrs;
}

} // namespace

// ---- TPhonebookSearchCriteriaFrm -----------------------------------------------------------------------

TPhonebookSearchCriteriaFrm::TPhonebookSearchCriteriaFrm(QWidget *parent) : QFrame(parent)
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    chCriteria = new QCheckBox(this);
    chCriteria->setObjectName(QStringLiteral("chCriteria"));
    layout->addWidget(chCriteria);
    auto *choice = new QHBoxLayout;
    choice->setContentsMargins(16, 0, 0, 0);
    rbBeginsWith = new QRadioButton(SearchTr("Begins with"), this);
    rbBeginsWith->setObjectName(QStringLiteral("rbBeginsWith"));
    // The two radio buttons have the same parent and so exclude each other. With one checked from
    // the start, GetFilter needs to ask rbContains alone.
    rbBeginsWith->setChecked(true);
    rbContains = new QRadioButton(SearchTr("Contains"), this);
    rbContains->setObjectName(QStringLiteral("rbContains"));
    choice->addWidget(rbBeginsWith);
    choice->addWidget(rbContains);
    choice->addStretch();
    layout->addLayout(choice);
    edtValue = new QLineEdit(this);
    edtValue->setObjectName(QStringLiteral("edtValue"));
    auto *value = new QHBoxLayout;
    value->setContentsMargins(16, 0, 0, 0);
    value->addWidget(edtValue);
    layout->addLayout(value);
    // Runs for a click and for setChecked from code alike. The fields are shown first, so that the
    // focus goes to a button already visible.
    connect(chCriteria, &QCheckBox::toggled, this, [this](bool on) {
        UpdateShown();
        if (on)
            rbBeginsWith->setFocus();
    });
    // No toggled signal comes for the starting state, so the fields are hidden and the low height
    // set by hand.
    UpdateShown();
}

void TPhonebookSearchCriteriaFrm::UpdateShown()
{
    const bool on = chCriteria->isChecked();
    rbBeginsWith->setVisible(on);
    rbContains->setVisible(on);
    edtValue->setVisible(on);
    // Has to equal the layout's margins set in the constructor, as the height is summed by hand.
    // With hints of 20, 20 and 24 and a spacing of 6, the open frame is 4 + 20 + 20 + 24 + 12 + 4
    // = 84 high and the closed one 8 + 20 = 28.
    const int margin = 4;
    setFixedHeight(on ? margin + chCriteria->sizeHint().height() + rbBeginsWith->sizeHint().height() +
                            edtValue->sizeHint().height() + 2 * layout()->spacing() + margin
                      : 2 * margin + chCriteria->sizeHint().height());
}

void TPhonebookSearchCriteriaFrm::SetCaption(const QString &Text)
{
    chCriteria->setText(Text);
}

QString TPhonebookSearchCriteriaFrm::GetFilter() const
{
    // Text left in the edit of a cleared box does not count. A ticked box with an empty edit does:
    // it gives LIKE '%' and not an empty condition.
    if (!chCriteria->isChecked())
        return QString();
    QString value = edtValue->text();
    // A quote is doubled so that it stays inside the literal: O'Hara becomes 'O''Hara%'.
    value.replace(QLatin1Char('\''), QStringLiteral("''"));
    const QString pattern = QLatin1Char('\'') + (rbContains->isChecked() ? QStringLiteral("%") : QString()) + value +
                            QStringLiteral("%'");
    if (AttrName == QLatin1String("telephoneNumber")) {
        QStringList parts;
        for (const QString &attr : PhoneAttrs())
            parts << attr + QStringLiteral(" LIKE ") + pattern;
        // The brackets are needed because AND binds tighter than OR. Without them, a surname
        // joined in front would limit the first number only, and a match on mobile would pass
        // whatever the surname.
        return QLatin1Char('(') + parts.join(QStringLiteral(" OR ")) + QLatin1Char(')');
    }
    return AttrName + QStringLiteral(" LIKE ") + pattern;
}

// ---- TPhonebookSearchFrm -------------------------------------------------------------------------------

void TPhonebookSearchFrm::TResultsDeleter::operator()(TRQPhonebookSearchEntries *List) const
{
    // The entries go before the list that leads to them. unique_ptr does not call the deleter for
    // null, so List needs no test.
    List->FreeObjects();
    delete List;
}

TPhonebookSearchFrm::TPhonebookSearchFrm(QWidget *parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("PhonebookSearch"));
    auto *layout = new QVBoxLayout(this);
    sbxCriteria = new QScrollArea(this);
    sbxCriteria->setObjectName(QStringLiteral("sbxCriteria"));
    sbxCriteria->setWidgetResizable(true);
    auto *inner = new QWidget;
    auto *stack = new QVBoxLayout(inner);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    // Each row gives the address of a field, and the loop stores the new frame there. The fields
    // have no initial value, so a criterion needs a row here and a place in Criteria(), or its
    // condition is never asked for.
    struct TCriterion
    {
        TPhonebookSearchCriteriaFrm **Frame;
        const char *Name;
        QString Caption;
        const char *Attr;
    } criteria[] = {
        {&SearchCriteriaOrg, "SearchCriteriaOrg", SearchTr("Company/Organisation"), "o"},
        {&SearchCriteriaOrgUnit, "SearchCriteriaOrgUnit", PhonebookAttrCaption[19], "ou"},
        {&SearchCriteriaSurName, "SearchCriteriaSurName", PhonebookAttrCaption[1], "sn"},
        {&SearchCriteriaGivenName, "SearchCriteriaGivenName", PhonebookAttrCaption[2], "givenName"},
        {&SearchCriteriaTitle, "SearchCriteriaTitle", PhonebookAttrCaption[11], "title"},
        {&SearchCriteriaPostalAddress, "SearchCriteriaPostalAddress", PhonebookAttrCaption[15], "postalAddress"},
        {&SearchCriteriaCountry, "SearchCriteriaCountry", PhonebookAttrCaption[20], "c"},
        {&SearchCriteriaPhoneNumber, "SearchCriteriaPhoneNumber", SearchTr("Telephone number"), "telephoneNumber"},
        {&SearchCriteriaNotes, "SearchCriteriaNotes", PhonebookAttrCaption[9], "notes"},
    };
    for (const TCriterion &c : criteria) {
        auto *frame = new TPhonebookSearchCriteriaFrm(inner);
        frame->setObjectName(QString::fromLatin1(c.Name));
        frame->SetCaption(c.Caption);
        frame->AttrName = QString::fromLatin1(c.Attr);
        stack->addWidget(frame);
        *c.Frame = frame;
    }
    stack->addStretch();
    // inner was made without a parent; from here the scroll area owns it, and with it the
    // criterion frames.
    sbxCriteria->setWidget(inner);
    layout->addWidget(sbxCriteria, 1);
    auto *bottom = new QHBoxLayout;
    lblIn = new QLabel(SearchTr("in"), this);
    lblIn->setObjectName(QStringLiteral("lblIn"));
    cbPhonebookSearch = new QComboBox(this);
    cbPhonebookSearch->setObjectName(QStringLiteral("cbPhonebookSearch"));
    lblIn->setBuddy(cbPhonebookSearch);
    btnSearch = new QPushButton(SearchTr("&Search"), this);
    btnSearch->setObjectName(QStringLiteral("btnSearch"));
    connect(btnSearch, &QPushButton::clicked, this, [this] { btnSearchClick(); });
    bottom->addWidget(lblIn);
    bottom->addWidget(cbPhonebookSearch, 1);
    bottom->addWidget(btnSearch);
    layout->addLayout(bottom);
    // Enter searches while the focus is inside the frame.
    qApp->installEventFilter(this);
    // now is null when the application loses the focus, which also takes the default away from the
    // button.
    FFocusConnection = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        btnSearch->setDefault(now && isAncestorOf(now));
    });
}

TPhonebookSearchFrm::~TPhonebookSearchFrm()
{
    qApp->removeEventFilter(this);
    // The child widgets are deleted by the base class after this body. A focus change during that
    // time must not reach the lambda, which uses btnSearch.
    disconnect(FFocusConnection);
}

bool TPhonebookSearchFrm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        auto *widget = qobject_cast<QWidget *>(watched);
        // The filter sits on the application and sees the keys of all its widgets, so a key counts
        // only for the focused widget inside this frame. The combo box keeps Enter for itself.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && widget && isAncestorOf(widget) &&
            widget->hasFocus() && !qobject_cast<QComboBox *>(widget) && btnSearch->isDefault()) {
            btnSearch->click();
            return true;
        }
    }
    return QFrame::eventFilter(watched, event);
}

// Can start from empty text: "" with sn LIKE 'Ber%' gives the latter alone, and a further
// condition is put behind it with AND.
QString TPhonebookSearchFrm::JoinFilter(const QString &A, const QString &B)
{
    if (B.isEmpty())
        return A;
    if (A.isEmpty())
        return B;
    return A + QStringLiteral(" AND ") + B;
}

QList<TPhonebookSearchCriteriaFrm *> TPhonebookSearchFrm::Criteria() const
{
    return {SearchCriteriaOrg,           SearchCriteriaOrgUnit, SearchCriteriaSurName,
            SearchCriteriaGivenName,     SearchCriteriaTitle,   SearchCriteriaPostalAddress,
            SearchCriteriaCountry,       SearchCriteriaPhoneNumber, SearchCriteriaNotes};
}

void TPhonebookSearchFrm::FreeResults()
{
    FResults.reset();
}

void TPhonebookSearchFrm::btnSearchClick()
{
    // The old entries go before any check, so a search that ends in a message does not leave the
    // earlier results standing.
    FreeResults();
    QString filter;
    for (TPhonebookSearchCriteriaFrm *c : Criteria())
        filter = JoinFilter(filter, c->GetFilter());
    auto *book = cbPhonebookSearch->currentIndex() < 0
                     ? nullptr
                     : static_cast<TRQPhonebookRootFolder *>(cbPhonebookSearch->currentData().value<void *>());
    if (!book) {
        ShowPhonebookMessage(SearchTr("No address book has been entered."));
        return;
    }
    if (filter.isEmpty()) {
        ShowPhonebookMessage(SearchTr("No search criteria have been entered."));
        return;
    }
    try {
        // A throwing constructor leaves FResults null. The handler frees it all the same, for an
        // exception that comes once the list is already held.
        FResults.reset(new TRQPhonebookSearchEntries(book->PhonebookId(), filter));
        if (FResults->Count() == 0)
            ShowPhonebookMessage(SearchTr("The search gave no results."));
        // 201 entries mean that more matched than are kept: the one at index 200 is dropped and
        // the user told. Exactly 200 stay as they are, without a message.
        if (FResults->Count() == MaxResults + 1) {
            // The pointer is fetched while the entry is still in the list; once taken out, the
            // entry is beyond the reach of the list's deleter and is deleted here.
            TRQObject *last = FResults->GetRQObject(MaxResults);
            FResults->DeleteIndex(MaxResults);
            delete last;
            ShowPhonebookMessage(SearchTr("It is not possible to view all search results."));
        }
    } catch (const ERQException &e) {
        FreeResults();
        ShowPhonebookMessage(SearchTr("The search was unsuccessful because: %s").replace(QStringLiteral("%s"), e.Message()));
    }
}

bool TPhonebookSearchFrm::HasResults() const
{
    return FResults && FResults->Count() > 0;
}

void TPhonebookSearchFrm::FillBooks(const TRQPhonebookList &Books)
{
    cbPhonebookSearch->clear();
    for (TRQObject *book : Books)
        cbPhonebookSearch->addItem(book->GuiName(), QVariant::fromValue(static_cast<void *>(book)));
    // An empty list gives index -1, which btnSearchClick reports as no address book.
    cbPhonebookSearch->setCurrentIndex(Books.Count() > 0 ? 0 : -1);
}

void TPhonebookSearchFrm::ClearBooks()
{
    cbPhonebookSearch->clear();
}
