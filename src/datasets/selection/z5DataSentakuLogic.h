#pragma once
// The rules of the data-selection dialog that need no window: the option
// lines, the merge of saved and forced search conditions, the list filter,
// the function-key captions, the incremental search and the shared state of
// a row. The dialog (z5DataSentaku.h) applies them to its grid.

#include "datasets/core/z5ComDataSentaku.h"
#include "datasets/selection/z5DataListKensaku.h"

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <stdexcept>
#include <vector>

// The dialog's mode.
enum TdsProcType : uint8_t {
    dsptStartCall,       // selection when the accounting program starts
    dsptMainCall,        // selection from the running program
    dsptNendoKosinCall,  // empty target folder of a fiscal-year renewal
    dsptSorvelCall,      // selection for the linkage wizard
    dsptConvertCall,     // empty target row of a data conversion
    dsptOnlySACall       // stand-alone save or restore of the chosen data set
};

// Raised for a mode above 5.
class EDataSentakuOptionError : public std::runtime_error {
public:
    explicit EDataSentakuOptionError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

// What the option lines set.
struct TDataSentakuOptions {
    TdsProcType ProcType = dsptStartCall;
    int32_t FormStyle = 0;            // 0 child, 1 main, 2 normal, other stay-on-top
    TDataKensakuRec OutDataKensakuRec;  // forced conditions (JyokenUse 1 when forced)
    bool ManualFree = false;
    int32_t OnlySA_Syori = 0;         // mode 5: 0 save, 1 restore
    QString OnlySA_BackupPath;
};

// Evaluates the lines over `current` (names without regard to case). The
// forced conditions are reset first (operator OPCODE, list type 0). A mode
// above 5 raises EDataSentakuOptionError with "処理タイプに範囲外の値が設定されました。";
// the lines after it are then not read.
void fnParseDataSentakuOptions(const QStringList& lines, TDataSentakuOptions& current);

// The working conditions from the saved ones and the forced ones: saved
// conditions that do not apply every time are cleared (their sort stays);
// forced conditions replace them whole but keep the saved sort order.
TDataKensakuRec fnMergeKensakuConditions(const TDataKensakuRec& saved, const TDataKensakuRec& forced);

// Indexes of the entries that pass the conditions, in list order.
std::vector<int32_t> fnFilterDataList(const TDataSentakuRecArray& list, const TDataKensakuRec& c);

// The shared state of a catalogue row: 0 not shared, 1 stored on the share,
// 2 taken to this machine.
uint8_t fnKyoyuState(const TDataListRec& r);

// --- Function keys -------------------------------------------------------

enum TFuncKey { fkEsc, fkF1, fkF2, fkF3, fkF4, fkF5, fkF6, fkF7, fkF8, fkF12, fkCount };

// Everything the captions depend on.
struct TFuncKeyInput {
    TNvAppType AppType = nvatSA;
    uint8_t AppKind = 0;
    TdsProcType ProcType = dsptStartCall;
    bool GridFocused = false;       // the focus is in the grid
    int32_t RowCount = 0;
    bool HasRow = false;            // a focused row exists
    TDataListRec Row;               // its catalogue row
    uint8_t ParentGassan = 0;       // consolidation kind of its entry
    bool Copy = false;              // a copy source is marked
    bool CloudShareAvailable = false;
    bool AutoCheckVisible = true;   // the automatic-sharing box is shown
    bool AutoChecked = false;       // ...and ticked
    int32_t KyoyuDataAutoCopy = 0;
    bool GridEnabled = true;
    bool BottomEnabled = true;
};

struct TFuncKeyState {
    std::array<QString, fkCount> Captions;
    int32_t FuncMode = 0;
    bool KyoyuDownEnabled = false;
    bool KyoyuUpEnabled = false;
    bool CloudEnabled = false;
    bool ConvertEnabled = false;
    bool SearchEnabled = true;      // false in mode 3
    bool KyoyuControlsVisible = true;
};

// The bare label of a key ("F3:").
QString fnFuncKeyBare(TFuncKey key);
TFuncKeyState fnSetFuncKeys(const TFuncKeyInput& in);

// --- Incremental search ---------------------------------------------------

// The typed text a key event carries that the search takes: letters, digits
// and the printable ASCII punctuation; empty for anything else.
QString fnIncSearchChar(const QString& eventText);
// The first row in [first, last] whose code, cut to the key's length,
// equals the key (letters without case); -1 when none.
int fnFindKensakuKey(const QStringList& codes, const QString& key, int first, int last);
// The search from the row after `focused` to the end, then from the top to `focused`.
int fnIncSearch(const QStringList& codes, const QString& key, int focused);

// APPDATA replaced by "~" (letters without case), as the folder column shows it.
QString fnDisplayDataPath(const QString& path, const QString& appData);
