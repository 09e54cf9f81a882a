#pragma once
// Linkage settings of the corporate edition ("HJ", "RC", "GC").
//
// For these targets the wizard keeps "page9" (the statement of changes in
// equity) and carries a memo of linkage settings per data set: stored in the
// data set's ACCREG_BLOB_BINARY under "Sorvel連動" / "設定情報" as a memo, and
// handed to the export as the temporary INI file "SvRendo.ini" in
// SystemDef.TEMP. For every other target (the income-tax "ST" among them) the
// memo steps return at once: nothing is read, written or removed.

#include <QString>
#include <QWidget>

#include <cstdint>

class QCheckBox;
class QFrame;
class QLabel;
class QPlainTextEdit;
class QTableWidget;

// The memo's place in ACCREG_BLOB_BINARY and the temporary file's name.
inline const QString kRendoMemoGroup = QStringLiteral("Sorvel連動");
inline const QString kRendoMemoKey = QStringLiteral("設定情報");
inline const QString kRendoMemoKind = QStringLiteral("メモ");
inline const QString kRendoMemoFile = QStringLiteral("SvRendo.ini");
// An older memo left in SISETUMST.XSTR7 is recognised by this text.
inline const QString kRendoMemoOldMarker = QStringLiteral("HJ_株主資本等変動計算書");

// True for the corporate targets "HJ", "RC" and "GC".
bool fnIsCorpRendoTarget(const QString& rendoSakiId);

// SystemDef.TEMP + "/SvRendo.ini"; throws std::runtime_error when there is no
// temporary folder.
QString fnRendoMemoFileName();

// After a data set is chosen: an older memo in SISETUMST.XSTR7 (row SCODE ' ')
// that holds kRendoMemoOldMarker becomes the linkage memo and the column is
// cleared, both in one unit of work; then the linkage memo (empty when there
// is none) is written as the temporary INI file. Database errors of reading
// the old column are logged and passed over (an older data set may lack it).
// Every other failure passes to the caller; a temporary file left from an
// earlier data set is removed first, so it is never taken for this one's.
// Transactions: IBTransactionDAT is started only when it is not active and
// only what was started here is ended.
void pcLoadRendoMemo(const QString& rendoSakiId);

// After the export run: the temporary INI file's text becomes the linkage
// memo. A missing or unreadable file and database errors pass to the caller.
void pcSaveRendoMemo(const QString& rendoSakiId);

// "page9": whether and how the statement of changes in equity is made.
class TCorpRendoPage : public QWidget {
    Q_OBJECT
public:
    explicit TCorpRendoPage(QWidget* parent = nullptr);

    // Labels, instructions and both grids are enabled exactly when
    // SakuseiCheck9 is checked; the grids' text is black then, grey otherwise.
    // Runs on every change of SakuseiCheck9 (also one made by code).
    void SakuseiCheck9Click();
    // A medical corporation's data set (data type 3) cannot make the
    // statement: SakuseiCheck9 is unchecked and disabled and the notice panel
    // covers the page. Otherwise the check box is enabled and the notice
    // hidden. Answers true.
    bool ApplyMedicalCorpLayout(int32_t dataType);

    QCheckBox* SakuseiCheck9 = nullptr;
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QPlainTextEdit* Memo1 = nullptr;
    QTableWidget* KamokuList9a = nullptr;
    QTableWidget* KamokuList9b = nullptr;
    QCheckBox* cboxMotochoSakusei = nullptr;
    QFrame* pnlHojinIryou = nullptr;

protected:
    void resizeEvent(QResizeEvent* e) override;
};
