#pragma once
// A page container driven as a wizard by two buttons placed elsewhere on the
// form: Back and Next move through the pages, Next shows "完了(&F)" on the last
// page, and two labels can show a header and an information text per page.
// The form vetoes a step in NextClicking and decides what the final click does
// in NextClick (FinalState true on the last page). Setting the page index
// directly changes no label, caption or button.

#include <QPointer>
#include <QStackedWidget>
#include <QStringList>

#include <functional>

class QAbstractButton;
class QLabel;

class TxWizard : public QStackedWidget {
    Q_OBJECT
public:
    explicit TxWizard(QWidget* parent = nullptr);

    QString NextButtonCap = QStringLiteral("次へ(&N) >");
    QString NextButtonFinCap = QStringLiteral("完了(&F)");
    QString BackButtonCap = QStringLiteral("< 戻る(&B)");

    void SetNextButton(QAbstractButton* button);
    void SetBackButton(QAbstractButton* button);
    void SetLblHeader(QLabel* label);
    void SetLblInfo(QLabel* label);
    void SetHeaderCaption(const QStringList& lines) { m_header = lines; }
    void SetInfoCaption(const QStringList& lines) { m_info = lines; }

    int PageIndex() const { return currentIndex(); }
    void SetPageIndex(int index) { setCurrentIndex(index); }
    // The page of a name (objectName), -1 when none.
    int PageByName(const QString& name) const;
    // Removes (and frees) the page of a name; false when none.
    bool RemovePage(const QString& name);

    std::function<void(QObject* sender)> OnBackClick;
    std::function<void(QObject* sender, bool finalState)> OnNextClick;
    std::function<void(QObject* sender, bool finalState, bool& allowChange)> OnNextClicking;

    void NextClick(QObject* sender);
    void BackClick(QObject* sender);

private:
    void showLines();

    QPointer<QAbstractButton> m_next;
    QPointer<QAbstractButton> m_back;
    QPointer<QLabel> m_lblHeader;
    QPointer<QLabel> m_lblInfo;
    QStringList m_header;
    QStringList m_info;
};
