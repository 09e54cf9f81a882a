#pragma once
// Personal numbers kept in a client data set: the use flag, the management
// password and the number itself in the settings table ACCREG (group
// "基本設定"), every operation on them recorded in MYNUMBER_LOG.
//
// The password and the number are stored enciphered by the text cipher of the
// common library (fnEncryptText). Taking them out of a data set and putting
// them back moves the enciphered texts unchanged; only the management-password
// check deciphers the password, and the number is deciphered only when a
// caller asks for it.
//
// The object works on the data module's data connection (the shared link) or
// on a connection the caller owns (the backup worker's own attachment).

#include "platform/core/TDateTime.h"
#include "platform/db/IBDatabase.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

enum TNvMyNumber : uint8_t { nvmnHojin, nvmnKojin };

enum TNvLogState : uint8_t {
    nvlsNone, nvlsAdd, nvlsUpdate, nvlsDelete, nvlsShow, nvlsPrint, nvlsHozon, nvlsFukugen,
    nvlsHozonDelMyNumber, nvlsInitPassword, nvlsUpdatePassword
};

struct TMyNumberLogRec {
    TDateTime Hizuke;
    QString SerialNo;
    QString OpCode;
    QString OpName;
    QString HostName;
    TNvLogState State = nvlsNone;
    QString ProcName;
    QString Comment;

    bool operator==(const TMyNumberLogRec&) const = default;
};
using TMyNumberLogList = std::vector<TMyNumberLogRec>;

// Asks for the management password: the text typed, or nothing when the
// operator closed the prompt without OK. `retry` is true for the second and
// third try ("正しいパスワードを入力して下さい。" in red). The dialog layer
// installs the real prompt; without one the check cannot succeed.
using TMyNumberPasswordPrompt = std::function<std::optional<QString>(const QString& caption, bool retry)>;
extern TMyNumberPasswordPrompt MyNumberPasswordPrompt;

class TMyNumberIO {
public:
    TMyNumberIO();
    TMyNumberIO(TIBDatabase& ADatabase, TIBTransaction& ATransaction);

    static bool CheckMyNumberDigit(TNvMyNumber AType, const QString& AMyNumber);
    static QString FormatMyNumber(const QString& AValue, const QString& AFormatType);

    void InitLogRecord(TMyNumberLogRec& ARec, TNvLogState AState, const QString& AProcName) const;
    // Inserts the row; a time stamp another row already has is replaced by a
    // later one (never the same again), at most 4 attempts in all; after that
    // the failure is reported and the result is false.
    bool AddLog(TMyNumberLogRec& ARec);
    bool ExecuteLog(int32_t AHizukeOrder);
    // Adds the loaded rows the data set lacks (compared by the table's key);
    // a row another client added meanwhile is skipped, never re-stamped.
    // Nothing for a data set of another company than the one loaded.
    bool MergeLog();
    // The same for the data set whose database file is ADataPath on the host
    // (stand-alone or an empty host: this machine; else the server on the
    // host, the file's presence asked of the data module when there is one):
    // through the object's connection when that is attached to the file, else
    // through an attachment made for the call and closed after it. False, with
    // nothing done, when the file is not there or cannot be attached.
    // ExecuteLog loads oldest first.
    bool AddLog(TMyNumberLogRec& ARec, const QString& AHostName, const QString& ADataPath);
    bool ExecuteLog(const QString& AHostName, const QString& ADataPath);
    bool MergeLog(const QString& AHostName, const QString& ADataPath);
    bool ClearLog();
    bool DeleteLog();
    int32_t ItemCount() const { return static_cast<int32_t>(FItemList.size()); }
    const TMyNumberLogList& ItemList() const { return FItemList; }
    TMyNumberLogRec GetItem(int32_t AIndex) const;

    // Reads the settings (enciphered texts kept as stored); with the clear
    // request "MyNumber_Clear" also removes them from the data set and logs it.
    bool GetMyNumberInfo(const QString& ASenderName, const QString& AMyNumberInfoClear);
    // Writes the held settings back (whenever something was held, also with a
    // use flag of 0) and removes the log row of the take-out.
    bool PasteMyNumber();
    bool DeleteMyNumber();
    // The same on the data set whose database file is ADataPath on the host,
    // reached as the log forms above reach it. False, with nothing done and
    // the held values kept, when the file is not there or cannot be attached.
    bool GetMyNumberInfo(const QString& AHostName, const QString& ADataPath, const QString& ASenderName,
                         const QString& AMyNumberInfoClear);
    bool PasteMyNumber(const QString& AHostName, const QString& ADataPath);
    bool DeleteMyNumber(const QString& AHostName, const QString& ADataPath);

    int32_t MyNumberUseKbn() const { return FUseKbn; }
    // The stored (enciphered) texts.
    const QString& MyNumberKeyText() const { return FKeyText; }
    const QString& MyNumberValueText() const { return FValueText; }
    // Deciphered on request; empty when there is none or it cannot be deciphered.
    QString MyNumberPassword() const;
    QString MyNumber() const;
    // Why the held management password cannot be checked on this system, in
    // words with what the user can do instead (a save without the personal
    // numbers); empty when it can be checked.
    QString MyNumberPasswordProblem() const;

private:
    bool onDataSet(const QString& AHostName, const QString& ADataPath, const std::function<bool()>& work);
    TIBDatabase& db() const;
    TIBTransaction& tr() const;
    bool insertLog(const TMyNumberLogRec& ARec);
    QString readReg(const QString& key, const QString& type, const QString& def);
    void writeReg(const QString& key, const QString& type, const QString& value);
    void deleteReg(const QString& key);

    TIBDatabase* FDatabase = nullptr;
    TIBTransaction* FTransaction = nullptr;
    QString FShougo_Hikaku;
    TMyNumberLogList FItemList;
    TMyNumberLogRec FLogRec;
    int32_t FUseKbn = 0;
    QString FKeyText;
    QString FValueText;
};

// True when the operator may go on: not a personal-number administrator, or
// the management password typed within 3 tries.
bool fnMyNumberPasswordCheck(const QString& APassword);
