#pragma once
// The folder and area list of the communication form: the relay server's ten
// folders or the cloud share's ten areas as the last server-information
// request delivered them (TfmDataTusin::Area), one row each, and what the
// function keys do on the focused row (send, receive, delete, release an
// in-use mark, choose an area). The communication form and the cloud-area
// choice embed the list and route their keys to it.

#include "communication/TusinProtocol.h"

#include "common/uAccRecord.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QString>
#include <QTableView>

#include <array>
#include <cstdint>

class TfmDataTusin;

// The captions of the function keys by process type. A caption that is only
// its key ("F2:") marks a key without a function.
struct TTusinFuncCaptions {
    QString Esc, F1, F2, F3, F4, F5, F6, F7, F8, F12;
};
TTusinFuncCaptions fnTusinFuncCaptions(int32_t procType);
// True when the caption is only its key's prefix ("ESC:", "F4:").
bool fnTusinKeyIdle(const QString& caption);

// The Japanese explanation of a failed send, receive or area request for the
// message the user reads; the error's own text goes to the log.
QString fnTusinErrorText(const std::exception& e);

// The window caption, hint, help page and F12 visibility of the list by
// process type (types 1, 2, 8 and 25 have their own; the caption is empty for
// the others, which keep what they had).
struct TTusinAreaTitle {
    QString Caption;
    QString Hint;
    QString HelpFile;
    bool F12Visible = true;
};
TTusinAreaTitle fnTusinAreaTitle(int32_t procType);

// Column layout: caption, design width at 96 dpi, visibility.
struct TTusinAreaColumn {
    QString Caption;
    int32_t Width = 0;
    bool Visible = true;
};
std::array<TTusinAreaColumn, 8> fnTusinAreaColumns(bool cloud);

// The eight cells of row `row` (0-based): number, state, data name, year,
// period, send/use-start time, receive/last-update time, version. A row whose
// data name is blank shows only its number.
std::array<QString, 8> fnTusinAreaRow(const TAreaTable& table, int32_t row, bool cloud);

// The row of a relay folder after the open data set was sent into it: its
// name, year, period (left as it was with era display), the upload time of
// the compact stamp "yyyymmddhhnnss", no download, its version and password.
void pcTusinMarkSent(TAreaTable& table, int32_t row, const TACCINF& acc, const QString& stamp, bool eraDisplay);

// Which of F4 (release an in-use mark) and F5 (delete) act on a focused row.
// Relay: both. Cloud: nothing on a row without data; F4 only on an area in
// use, F5 only on one not in use, so an area someone is working on is never
// deleted from under them.
struct TTusinAreaKeys {
    bool F4 = false;
    bool F5 = false;
};
TTusinAreaKeys fnTusinAreaKeys(const TAreaTable& table, int32_t row, bool cloud);

// The rows of the list, read live from the form's area table.
class TTusinAreaModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit TTusinAreaModel(QObject* parent = nullptr);

    void SetForm(TfmDataTusin* form);
    void SetFilled(bool filled);
    bool Filled() const { return FFilled; }
    void SetFocusedRow(int32_t row);
    void RefreshRow(int32_t row);
    void RefreshAll();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

private:
    bool cloud() const;
    TfmDataTusin* FForm = nullptr;
    bool FFilled = false;
    int32_t FFocused = 0;
};

class TTusinAreaList : public QTableView {
    Q_OBJECT
public:
    explicit TTusinAreaList(TfmDataTusin& form, QWidget* parent = nullptr);
    ~TTusinAreaList() override;

    // Lays the columns out for folders (relay) or areas (cloud).
    void SetLayout(bool cloud);
    // Fills the list for the form's process type from its area table, when
    // the operator's group has catalogue rows; false when it has none (the
    // list then shows only the numbers) or they could not be read (reported).
    bool SetGridData();
    const TTusinAreaTitle& Title() const { return FTitle; }

    int32_t FocusedRow() const;
    void SetFocusedRow(int32_t row);
    TTusinAreaKeys Keys() const { return FKeys; }
    TTusinFuncCaptions Captions() const;

    // The keys' work on the focused row.
    // F4: release the in-use mark of a cloud area after the password box.
    bool F4Release();
    // F5: delete the folder's or area's data on the server.
    bool F5Delete();
    // F12 of the area choice (types 25, 26): true when the choice is made and
    // the window closes (the form's FSentaku, FiLine, FShogou, FSKubun).
    bool F12Choose();

    TTusinAreaModel* Model() const { return FModel; }

signals:
    void FocusedRowChanged(int row);
    void KeysChanged(bool f4, bool f5);

private:
    void focusChanged();
    TfmDataTusin& FForm;
    TTusinAreaModel* FModel = nullptr;
    TTusinAreaTitle FTitle;
    TTusinAreaKeys FKeys;
};
