// "Methods for categorisation": which categorisation method is active, the categories and their
// activation for the method, the method's numeric parameters and, for the keyword method, the keywords
// of each category (also from and to text files). Written at once or when the window closes.
#pragma once

#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class TListEditor;
class TRQGridFrame;
class TRQObjectList;
class TMailAlgorithm;
class TMailAlgorithmList;

// A category name: 1 to 30 of "-", digits, letters A-Z and a-z, "_" and Ä Å Æ Ö Ø ä å æ ö ø; false with
// the message for the administrator.
bool ValidCategoryName(const QString &Name, QString &Message);
// The keyword box's characters: line breaks, "*+-=_", digits, A-Z, a-z and the Latin-1 letters.
QString FilterKeywordText(const QString &Text);
constexpr int MaxKeywordLength = 30;
constexpr int MaxCategoryNameLength = 30;

class TEmailAlgorithmForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEmailAlgorithmForm(QWidget *Owner = nullptr);
    ~TEmailAlgorithmForm() override;

    TMailAlgorithmList *Methods() const { return FMethods; }
    TMailAlgorithm *CurrentMethod() const { return FCurrent; }
    bool MethodSaved() const { return FMethodSaved; }
    bool KeywordsSaved() const { return FKeywordsSaved; }
    QString KeywordCategory() const { return FKeywordCategory; }

    QLabel *lblAlgorithms;
    QComboBox *cbAlgorithms;
    QGroupBox *gbAlgorithmProperties;
    QLabel *lblCategories;
    QListWidget *clbCategories;
    QPushButton *btnAddCategory;
    QPushButton *btnDelCategory;
    QLabel *lblCategoryParams;
    TRQGridFrame *sgCategoryParams;
    QLineEdit *edtParamValue;
    QGroupBox *gbKeywords;
    QWidget *pnlKeywords; // what the help text replaces
    QLabel *lblCategory;
    QComboBox *cbCategoryForKeyword;
    QLabel *lblKeyword;
    QPlainTextEdit *memKeywords;
    QPushButton *btnSaveKeywords;
    QPushButton *btnOpen;
    QPushButton *btnSaveAs;
    QCheckBox *chShowHelp;
    QPlainTextEdit *memInfo;
    QPushButton *btnClose;
    QFileDialog *dlgOpen;
    QFileDialog *dlgSave;

    // Writes the keywords (when unsaved) and then the method (when unsaved), as closing does.
    void SaveKeywords();
    // False when the method could not be made active (it stays unsaved).
    bool SaveMethod();

protected:
    void showEvent(QShowEvent *Event) override;
    void done(int Result) override;
    bool eventFilter(QObject *Watched, QEvent *Event) override;

private:
    void ShowMethod();
    void LoadCategories();
    void LoadParams();
    void LoadKeywords();
    void MethodChosen();
    void KeywordCategoryChosen();
    void AddCategory();
    void DeleteCategory();
    void KeywordsChanged();
    void OpenFile();
    void SaveFile();
    void SetKeywordsSaved(bool Saved);
    void SetKeywordPanelEnabled(bool Enabled);
    void CentreOnScreen();
    bool MethodWritable() const; // only the keyword method writes activation and parameter values

    TMailAlgorithmList *FMethods = nullptr;
    TMailAlgorithm *FCurrent = nullptr;
    int FActive = -1; // the active method's index when read
    bool FMethodSaved = true;
    bool FKeywordsSaved = true;
    QString FKeywordCategory;
    QString FSavedKeywordText;
    TRQObjectList *FParams = nullptr; // one object a parameter: key its name, value its value
    TListEditor *FParamBinding = nullptr;
    bool FFilling = false;
    bool FShown = false;
    bool FClosing = false;
};
