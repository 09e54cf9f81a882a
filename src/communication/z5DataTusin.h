#pragma once
// The communication "form": the state of one data-communication call and the
// operations on it. It is never shown by the cloud-share entries (the linkage
// wizard and the data-selection dialog create one, keep it and call the
// entries); every entry sets the fields it relies on.
//
// Results follow the transfer engines' rule: 0 success, 1 failure or cancel;
// every failure is shown in a message box on the spot (through fnMessageDlg)
// so callers see only the result. Long steps run through the shared
// long-step helper when there is a UI; headless they simply run.

#include "TusinProtocol.h"

#include "TDateTime.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>

class QWidget;
class TIBDatabase;
class TIBTransaction;

class TfmDataTusin {
public:
    explicit TfmDataTusin(QWidget* owner = nullptr);
    ~TfmDataTusin();
    TfmDataTusin(const TfmDataTusin&) = delete;
    TfmDataTusin& operator=(const TfmDataTusin&) = delete;

    // --- Cloud-share entry points ---------------------------------------------
    // Report the area's in-use state: share value 1 (Kousin) or 2 (Kousin2).
    int32_t Cloud_Kousin(const QString& SdataPath);
    int32_t Cloud_Kousin2(const QString& SdataPath);

    // --- Relay requests ---------------------------------------------------------
    // 1 when the server information was read, else 0 (after its message).
    int32_t GetServerInfo();
    // True when the server accepted the in-use state; failures are reported.
    bool SetCloudShareStatus(int32_t area, int32_t share);
    bool CloudUseStart();
    // The operator and computer identity of the requests.
    void GetOpeAndPcName();

    // --- The data set through the form's own connection -----------------------
    bool ClearCloudLine(int32_t flag);
    bool UpdateCloudTime(TDateTime time);
    bool ReadGassanSetting();
    bool WriteGassanSetting();
    bool HasApprovedJournals();
    // The cloud area number stored in the data set of the folder; -1 when it
    // cannot be read (reported).
    int32_t ReadCloudLine(const QString& folder);

    // --- State of one call --------------------------------------------------------
    int32_t FProcType = 0;
    QString Sserial;
    bool bRendou = false;
    QString HIBPATHDAT;
    QString HCAPTION;
    QString HENTTEXT;
    QString _DataBackupFile_2;
    QString fOpCode, fOpNameM, fPcNameM;
    TAreaTable Area;  // the last server information (FTP address, password, entries)
    TDateTime tHizuke;
    QString sHizuke, sWHizuke;
    int32_t itDataVerMajor = 0, itDataVerMinor1 = 0, itDataVerMinor2 = 0;
    QString gassanKb, gassanSu;
    int32_t FCloudLine = 0;  // the area of the data set this call works on

    // The window's F5 and F12 keys (the server-information failure disables them).
    std::function<void(bool enabled)> OnFunctionKeys;
    // Hides the progress window before a message.
    std::function<void()> OnHideProgress;

private:
    bool openOwn(const QString& tag);
    void closeOwn();
    QString ownFolder() const;
    bool versionAllowsCloud();
    void hideProgress();

    QWidget* FOwner = nullptr;
    std::unique_ptr<TIBDatabase> FDb;
    std::unique_ptr<TIBTransaction> FTr;
};
