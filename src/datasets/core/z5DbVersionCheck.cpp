/*
 * Judges the version of a database against the highest one known here and works out which update
 * steps it still needs. DbUpdateInit drives this: it resets the earlier results, gets the version
 * from a text or from the database, settles the maximum, and derives the usability flag and the
 * range of pending steps from the two. FinishSteps closes that range after a run. The highest
 * data-set version met so far is held in function statics shared by all objects, so one check can
 * influence a later one.
 */
#include "datasets/core/z5DbVersionCheck.h"

#include "common/uAccDbError.h"
#include "common/uAccDbLink.h"
#include "common/uAccMessage.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBSQL.h"

#include <QLoggingCategory>
#include <QStringList>

Q_LOGGING_CATEGORY(lcVersionCheck, "nv.datasets.version")

int fnCompareVersion(int32_t aMajor, int32_t aMinor, int32_t aRev, int32_t bMajor, int32_t bMinor, int32_t bRev)
{
    // The first part that differs decides, so 17.0.9 comes before 17.1.0 although its revision is
    // higher.
    if (aMajor != bMajor)
        return aMajor < bMajor ? -1 : 1;
    if (aMinor != bMinor)
        return aMinor < bMinor ? -1 : 1;
    if (aRev != bRev)
        return aRev < bRev ? -1 : 1;
    return 0;
}

QString fnNewerDataVersionText(const TDbVersionCheck& check)
{
    // Each arg() fills the lowest marker still left, so the calls must stay in the order %1 to %4.
    return QStringLiteral("このデータはお使いのプログラムより新しいプログラムでデータ更新が行われています"
                          "（データのバージョンは %1、このプログラムのデータバージョンは %2.%3.%4 です）。"
                          "\rデータを使用するにはプログラムのバージョンアップが必要となります。データは開かれません。")
        .arg(check.DBVersion())
        .arg(check.MaxMajor())
        .arg(check.MaxMinor())
        .arg(check.MaxRev());
}

QString TDbVersionCheck::DBVersion() const
{
    // An unknown version also reads "0.0.0"; only VersionKnown tells it from a real one.
    return QStringLiteral("%1.%2.%3").arg(FDbMajor).arg(FDbMinor).arg(FDbRev);
}

void TDbVersionCheck::SetDbVersionText(const QString& AText)
{
    // Cleared first, so that each early return below leaves the version unknown instead of keeping
    // the previous one.
    FDbMajor = FDbMinor = FDbRev = 0;
    FVersionKnown = false;
    // Empty parts are kept: "17..0" passes the count of three and is turned down by the number
    // test, while "17.0" fails here.
    const QStringList parts = AText.split(u'.');
    if (parts.size() != 3)
        return;
    // Collected locally, so a bad third part cannot leave the first two in the fields.
    int32_t v[3] = {0, 0, 0};
    for (int i = 0; i < 3; ++i) {
        bool ok = false;
        v[i] = parts[i].trimmed().toInt(&ok);
        // A part that is no whole number makes the version unknown: a guessed
        // 0 could pass a data set of another version as usable.
        if (!ok || v[i] < 0)
            return;
    }
    FDbMajor = v[0];
    FDbMinor = v[1];
    FDbRev = v[2];
    FVersionKnown = true;
}

void TDbVersionCheck::SetDbVersion()
{
    FDbMajor = FDbMinor = FDbRev = 0;
    FVersionKnown = false;
    const TAccDbLink& link = AccDbLink();
    TIBDatabase* db = FDbType == kSystemDb ? link.IBDatabaseDEF : link.IBDatabaseDAT;
    if (!db || !db->Connected()) {
        qCWarning(lcVersionCheck) << "no connected database to read the version from (type" << FDbType << ")";
        return;
    }
    TIBTransaction tr(db);
    // Reads the last committed row version and does not wait for another connection's open change.
    tr.Params = {QStringLiteral("read_committed"), QStringLiteral("rec_version"), QStringLiteral("nowait")};
    try {
        platform::OwnTransaction own(tr);
        TIBSQL q(db, &tr);
        // The aliases let one set of field names serve both tables.
        q.SQL.Add(FDbType == kSystemDb ? QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM VERSION")
                                       : QStringLiteral("SELECT MAJOR,MINOR1 AS MINOR,MINOR2 AS REV FROM ACCVERSION"));
        // The highest version comes first and only that row is read; an empty table leaves the
        // version unknown without a message.
        q.SQL.Add(QStringLiteral("ORDER BY MAJOR DESC,MINOR1 DESC,MINOR2 DESC"));
        q.ExecQuery();
        if (!q.Eof()) {
            FDbMajor = q.FieldByName(QStringLiteral("MAJOR")).AsInteger();
            FDbMinor = q.FieldByName(QStringLiteral("MINOR")).AsInteger();
            FDbRev = q.FieldByName(QStringLiteral("REV")).AsInteger();
            FVersionKnown = true;
        }
        q.Close();
        own.Commit();
    } catch (const EIBError& e) {
        // Close or Commit can fail after the fields were filled, so they are cleared again.
        FDbMajor = FDbMinor = FDbRev = 0;
        FVersionKnown = false;
        pcErrFbAccess(e, QStringLiteral("TDbUpdateBox.SetDbVersion"), QStringLiteral("データベースバージョンの取得に失敗しました。"));
    } catch (const std::exception&) {
        FDbMajor = FDbMinor = FDbRev = 0;
        FVersionKnown = false;
        fnMessageDlg(QStringLiteral("データベースバージョンの取得に失敗しました。"), mtError, mbOK);
    }
}

void TDbVersionCheck::DbUpdateInit(uint8_t ADbType, const QString& AVersionText)
{
    // Must precede reading the version and UpdateList(), which both choose by this type. Any value
    // other than kSystemDb counts as a data set.
    FDbType = ADbType == kSystemDb ? kSystemDb : kDataSetDb;
    FDataUpdateJikkoFlg = false;
    FDataUpdateKekkaFlg = false;
    FDataConnectFlg = 0;
    FStartIndex = FEndIndex = -1;
    FMaxUpdateDbMajor = kLastMajor;
    FMaxUpdateDbMinor = kLastMinor;
    FMaxUpdateDbRev = kLastRev;
    FBackupJikkou = 0;

    if (!AVersionText.isEmpty())
        SetDbVersionText(AVersionText);
    else
        SetDbVersion();

    // The highest data version this program knows: the last step of a list
    // it carries. A check without steps of its own (the open, the selection)
    // takes the highest one a list of this program has shown, so a data set
    // this program's own update brought there is never taken for a later
    // program's.
    static int32_t knownMajor = kLastMajor, knownMinor = kLastMinor, knownRev = kLastRev;
    const TArrayDbUpdateListRec& list = UpdateList();
    if (!list.empty()) {
        // Relies on the list being in ascending order. After a data-set list ending in 17.2.0, a
        // later data-set check without steps gets 17.2.0 as its maximum, not 17.0.0.
        FMaxUpdateDbMajor = list.back().Major;
        FMaxUpdateDbMinor = list.back().Minor;
        FMaxUpdateDbRev = list.back().Rev;
        if (FDbType == kDataSetDb
            && fnCompareVersion(FMaxUpdateDbMajor, FMaxUpdateDbMinor, FMaxUpdateDbRev, knownMajor, knownMinor, knownRev) > 0) {
            knownMajor = FMaxUpdateDbMajor;
            knownMinor = FMaxUpdateDbMinor;
            knownRev = FMaxUpdateDbRev;
        }
    } else if (FDbType == kDataSetDb) {
        FMaxUpdateDbMajor = knownMajor;
        FMaxUpdateDbMinor = knownMinor;
        FMaxUpdateDbRev = knownRev;
    }
    // Without a readable version nothing is usable and nothing is pending.
    if (!FVersionKnown)
        return;

    // A system database is usable at any version that could be read. For a data set with maximum
    // 17.0.0, 16.9.9 gives 1, 17.0.1 gives 2 and 17.1.0 gives 0.
    if (FDbType == kSystemDb) {
        FDataConnectFlg = 1;
    } else if (FDbMajor < FMaxUpdateDbMajor || (FDbMajor == FMaxUpdateDbMajor && FDbMinor < FMaxUpdateDbMinor)) {
        FDataConnectFlg = 1;
    } else if (FDbMajor == FMaxUpdateDbMajor && FDbMinor == FMaxUpdateDbMinor) {
        FDataConnectFlg = FDbRev > FMaxUpdateDbRev ? 2 : 1;
    } else {
        FDataConnectFlg = 0;
    }

    // Finds the first step above the database version; ascending order makes all later ones
    // pending too. With steps 17.0.1, 17.0.2 and 17.1.0 and a database at 17.0.1, the range is 1
    // to 2 and BackupJikkou sums those two weights.
    for (size_t i = 0; i < list.size(); ++i) {
        if (fnCompareVersion(list[i].Major, list[i].Minor, list[i].Rev, FDbMajor, FDbMinor, FDbRev) > 0) {
            FStartIndex = static_cast<int32_t>(i);
            FDataUpdateJikkoFlg = true;
            break;
        }
    }
    if (!FDataUpdateJikkoFlg)
        return;
    FEndIndex = static_cast<int32_t>(list.size()) - 1;
    for (int32_t i = FStartIndex; i <= FEndIndex; ++i)
        FBackupJikkou += list[static_cast<size_t>(i)].DbHenko;
}

void TDbVersionCheck::FinishSteps(bool AAllDone)
{
    // Only the range is reset; DataUpdateJikkoFlg, DataConnectFlg and BackupJikkou keep the last
    // check's values until DbUpdateInit runs again.
    FStartIndex = FEndIndex = -1;
    FDataUpdateKekkaFlg = AAllDone;
    if (!AAllDone)
        return;
    // Taken from the maximum without rereading the database. After an incomplete run the held
    // version stays as it was before the steps.
    FDbMajor = FMaxUpdateDbMajor;
    FDbMinor = FMaxUpdateDbMinor;
    FDbRev = FMaxUpdateDbRev;
    FVersionKnown = true;
}
