// The search page of the address-book window: nine criteria joined into one
// criteria text, sent with the chosen book; at most 200 entries kept.
#pragma once

#include "phonebook/phonebook.h"

#include <QFrame>

#include <memory>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

class TPhonebookSearchCriteriaFrm : public QFrame
{
    Q_OBJECT
public:
    explicit TPhonebookSearchCriteriaFrm(QWidget *parent = nullptr);

    QCheckBox *chCriteria;
    QRadioButton *rbBeginsWith, *rbContains;
    QLineEdit *edtValue;
    // The attribute tested; the telephone criterion tests all six numbers.
    QString AttrName;

    void SetCaption(const QString &Text);
    // The condition; empty while the box is clear.
    QString GetFilter() const;

private:
    void UpdateShown();
};

class TPhonebookSearchFrm : public QFrame
{
    Q_OBJECT
public:
    static constexpr int MaxResults = 200;

    explicit TPhonebookSearchFrm(QWidget *parent = nullptr);
    ~TPhonebookSearchFrm() override;

    QScrollArea *sbxCriteria;
    TPhonebookSearchCriteriaFrm *SearchCriteriaOrg, *SearchCriteriaOrgUnit, *SearchCriteriaSurName,
        *SearchCriteriaGivenName, *SearchCriteriaTitle, *SearchCriteriaPostalAddress, *SearchCriteriaCountry,
        *SearchCriteriaPhoneNumber, *SearchCriteriaNotes;
    QLabel *lblIn;
    QComboBox *cbPhonebookSearch;
    QPushButton *btnSearch;

    static QString JoinFilter(const QString &A, const QString &B);
    // The nine criteria in order.
    QList<TPhonebookSearchCriteriaFrm *> Criteria() const;
    void btnSearchClick();
    bool HasResults() const;
    // The entries of the last search (owned); null before the first.
    TRQPhonebookSearchEntries *Results() const { return FResults.get(); }
    // The books of the window's scope, the first chosen.
    void FillBooks(const TRQPhonebookList &Books);
    // Ends the book entries (the window frees its books).
    void ClearBooks();
    // Frees the entries of the last search (they belong to a book of the scope the window leaves).
    void FreeResults();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct TResultsDeleter
    {
        void operator()(TRQPhonebookSearchEntries *List) const;
    };
    std::unique_ptr<TRQPhonebookSearchEntries, TResultsDeleter> FResults;
    QMetaObject::Connection FFocusConnection;
};
