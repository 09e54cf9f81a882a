#pragma once
// Data places of client/server and SBC installations: the folders on the data
// server that hold data sets (DATAPLACEMAN), the lookups the data-selection
// dialog uses at start-up, and the settings dialog that names, renames, frees
// and orders them.
//
// The list work (TDataPlaceCtl) is free of windows so the rules can be run
// headless; TDataPlaceBox is the dialog over it. Every statement runs on the
// system database's transaction of the data module link (IBTransactionDEF),
// started only when none is active and ended only when started here.

#include "ui/SDI.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

class QPlainTextEdit;
class QTableWidget;
class TInputDlgBox;
class TxPlButton;

struct TDataPlaceRec {
    int32_t Rec = 0;
    int32_t RecKbn = 0;  // pending change: 0 none, 1 named now, 2 name or order changed, 9 freed
    int32_t Order = 0;
    QString DataPath;
    QString Name;
    QString Alias;

    bool operator==(const TDataPlaceRec&) const = default;
};
using TDataPlaceList = std::vector<TDataPlaceRec>;

// Number of places (REC 0..99).
constexpr int32_t DataPlaceCount = 100;
// Characters a place's name holds (DATAPLACEMAN.NAME).
constexpr int DataPlaceNameLength = 40;

// Folder services on the data server (the data module's, with the
// installation type); tests may install their own.
struct TDataPlaceHooks {
    std::function<bool(const QString& folder)> DirectoryExists;
    std::function<bool(const QString& folder)> MakeDirectory;
};

// Paths compared as the data server names them: separators unified, trailing
// separators dropped, letter case kept.
QString fnNormalisedPlacePath(const QString& path);

class TDataPlaceCtl {
public:
    TDataPlaceHooks Hooks;  // empty: the data module's services

    const TDataPlaceList& List() const { return FDataPlaceList; }
    TDataPlaceList& List() { return FDataPlaceList; }

    // Reads the places (seeding the table with 100 rows when it is empty):
    // all, or only the named ones, in ORDERKBN then REC order. False (list
    // empty, nothing reported) when the database could not be read.
    bool ReadList(bool ANamedOnly);
    // Writes every entry with a pending change, in list order, in one
    // transaction; a newly named place gets its catalogue slots, a freed place
    // loses them. Raises the database error after the rollback.
    void UpdateList();
    // True when a catalogue folder of the place exists on the data server;
    // also when that cannot be examined (a place that may hold data is never freed).
    bool IsDataExists(int32_t ARec);

    // Lookups over the list as last read.
    QString GetItemList();  // reads the named places; their names, each followed by "\r"
    int32_t SelectRec(int32_t AIndex) const;
    QString SelectName(int32_t AIndex) const;
    QString SelectPath(int32_t AIndex) const;
    int32_t RecToIndex(int32_t ARec) const;
    QString RecToPath(int32_t ARec) const;
    int32_t PathToIndex(const QString& APath) const;
    int32_t PathToRec(const QString& APath) const;

    // Marks a pending change of the entry with that REC (false: no such entry).
    bool SetName(int32_t ARec, int32_t ARecKbn, const QString& AName);
    // Swaps the order of the entry at AIndex with its neighbour (-1 up, +1
    // down): both get RecKbn 2, the list is reordered. False at the ends.
    bool Move(int32_t AIndex, int32_t ADirection);

private:
    bool dirExists(const QString& folder) const;
    TDataPlaceList FDataPlaceList;
};

class TDataPlaceBox : public TBSDI {
    Q_OBJECT
public:
    explicit TDataPlaceBox(QWidget* parent = nullptr);
    ~TDataPlaceBox() override;

    TDataPlaceCtl& Ctl() { return FCtl; }
    void SetPrepare(bool value);

    QTableWidget* Grid() const { return m_grid; }
    TxPlButton* btnF2() const { return m_btnF2; }
    TxPlButton* btnF3() const { return m_btnF3; }
    TxPlButton* btnF5() const { return m_btnF5; }
    TxPlButton* btnUp() const { return m_btnUp; }
    TxPlButton* btnDown() const { return m_btnDown; }
    TxPlButton* btnClose() const { return m_btnClose; }
    // The input dialog the commands ask through (tests answer it).
    TInputDlgBox* InputDlg() const { return m_input; }
    // Asks for a name: returns false on cancel. Tests replace it.
    std::function<bool(const QString& title, const QString& caption, const QString& hint, QString& text)> AskName;

    void F2Click();
    void F3Click();
    void F5Click();
    void F6Click();
    void F7Click();
    void SetFuncCaption();

protected:
    void FormKeyUp(int& key, Qt::KeyboardModifiers shift) override;

private:
    void DisplayList();
    void SetHints();
    int32_t focusedRow() const;
    void focusRow(int32_t row);
    bool update();
    void move(int32_t direction);
    bool askName(const QString& title, const QString& caption, const QString& hint, QString& text);

    TDataPlaceCtl FCtl;
    bool FPrepare = false;
    QTableWidget* m_grid;
    TxPlButton* m_btnF2;
    TxPlButton* m_btnF3;
    TxPlButton* m_btnF5;
    TxPlButton* m_btnUp;
    TxPlButton* m_btnDown;
    TxPlButton* m_btnClose;
    QPlainTextEdit* m_hint;
    TInputDlgBox* m_input;
};
