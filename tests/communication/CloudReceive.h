// A data set that travels through the cloud share: office A's upload of it,
// packed as office A sends it, and office B's receive of that upload through
// a relay peer and an FTP server on loopback, as the communication form runs
// it. Shared by the communication tests and the table of the roads back.
#pragma once

#include "CommFixture.h"

#include "communication/CkTusinWrap.h"
#include "communication/z5DataTusin.h"
#include "datasets/uAccBackupRestore.h"
#include "MessageRecorder.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace commtest {

// Office A's upload of the data set in `folder`: its backup (`backupName`)
// with the information block, packed with the archive password into `archive`.
inline bool packUpload(const QString& folder, const QString& archive, const QString& backupName = QStringLiteral("cpacc.fbk3"))
{
    TBackupRestoreThread backup;
    backup.ProcType = 0;
    backup.DataBaseName = QDir(folder).filePath(DataFileName);
    backup.FileName = QFileInfo(archive).dir().filePath(backupName);
    backup.AddZaimuInf = true;
    backup.Inf_Shougou = QStringLiteral("山田商店");
    backup.Inf_Kishu = QStringLiteral("2024/01/01");
    backup.Inf_Kimatu = QStringLiteral("2024/12/31");
    backup.Execute();
    MessageRecorder rec;
    return backup.Result() && ZipWithPassword(backup.FileName, archive, QStringLiteral("QT5817ABC123"));
}

// The cloud receive of the operator set up by the caller: the upload packed
// in `archive` (data name `name`) into the data set in `folder`, through a
// relay whose area 4 is in the given state and an FTP server holding it; the
// system database, when the caller opened one, is the catalogue it updates.
// With `noMessage` nothing may be said.
inline void receiveFromTheCloud(const QString& archive, const QString& folder, const QString& name, const char* areaTime,
                                const char* areaState, const char* stamp, bool noMessage)
{
    RelayPeer relay;
    FtpPeer ftp{QStringLiteral("abcd12345678")};
    ASSERT_TRUE(connectRelayToFtp(relay, ftp, {"/04"}));
    QFile packed(archive);
    ASSERT_TRUE(packed.open(QIODevice::ReadOnly));
    ftp.Put(QStringLiteral("/04/cpacc.wen3"), packed.readAll());
    MessageRecorder rec;
    TfmDataTusin form;
    form.OnAgree = [](const QString&, const QStringList&, const QString&) { return true; };
    relay.Push(RelayPeer::Reply(areaInfo(name, areaTime, areaState)));
    relay.Push(RelayPeer::Reply({QByteArray("STAMP= ") + stamp, "RESULT    000"}));
    EXPECT_EQ(form.Cloud_Jyusin(folder, 1, 0), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    if (noMessage) {
        EXPECT_EQ(rec.count(), 0) << (rec.count() ? rec.last().Text.toStdString() : "");
    }
}

} // namespace commtest
