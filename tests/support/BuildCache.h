#pragma once
// Expensive test inputs (the older data set's backup, the restored images) made once
// for the build tree and shared by the test processes, which run in parallel
// and each copy what they need. A file is keyed by everything it is made from
// and appears under its name only when complete.

#include "platform/db/DbCreate.h"
#include "PreparedFolder.h"
#include "TempDatabase.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace nvtest {

// The data-set scripts whose names pass `take`, names and text, added to `hash`.
inline void HashDataSetScripts(QCryptographicHash& hash, const std::function<bool(const QString&)>& take)
{
    for (const QString& file : platform::SqlScriptFiles(SqlRoot() + QStringLiteral("/dataset"))) {
        const QString name = QFileInfo(file).fileName();
        if (!take(name))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file.toStdString());
        hash.addData(name.toUtf8());
        hash.addData(QByteArray(1, '\0'));
        hash.addData(f.readAll());
    }
}

// The scripts the migration's initial images are made from (the data set's
// and the migration's own, each with its medical variant), added to `hash`.
inline void HashConvertScripts(QCryptographicHash& hash)
{
    for (const QString& sub : {QStringLiteral("dataset"), QStringLiteral("dataset/medical"), QStringLiteral("convert"),
                               QStringLiteral("convert/medical")})
        for (const QString& f : platform::SqlScriptFiles(SqlRoot() + QLatin1Char('/') + sub)) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                hash.addData(file.readAll());
        }
}

// The cached file `stem`-<key>.`suffix` under the build's template folder,
// made by `make` into the path it is given when it is not there yet.
inline QString CachedBuild(const QString& stem, const QByteArray& key, const QString& suffix,
                           const std::function<void(const QString&)>& make)
{
    const QString dir = QStringLiteral(NV_BINARY_DIR "/fbtemplates");
    const QString path = QStringLiteral("%1/%2-%3.%4")
                             .arg(dir, stem, QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha1).toHex().left(16)),
                                  suffix);
    QDir().mkpath(dir);
    MakeFileOnce(path, make);
    return path;
}

// A private, writable copy of a file (a cached one, say).
inline QString CopyWritable(const QString& cached, const QString& target)
{
    QFile::remove(target);
    if (!QFile::copy(cached, target))
        throw std::runtime_error("cannot copy " + cached.toStdString());
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
    return target;
}

// A data set of the earlier layout (the data-set scripts before the full
// layout, each statement committed on its own) at `target`: made once for the
// build tree, keyed by those scripts, and copied. Its pages go through the
// system's cache (the update applies the rest of the scripts a statement at
// a time; nothing that reads it asks how its pages are written).
inline QString EarlierLayoutDataSet(const QString& target)
{
    const auto earlier = [](const QString& name) { return name < QLatin1String("100"); };
    QCryptographicHash key(QCryptographicHash::Sha1);
    HashDataSetScripts(key, earlier);
    const QString cached = CachedBuild(QStringLiteral("dataset-earlier-cached"), key.result(), QStringLiteral("fdb"), [&earlier](const QString& building) {
        TIBDatabase db;
        db.DatabaseName = building;
        db.Params = QStringList{QStringLiteral("user_name=SYSDBA"), QStringLiteral("lc_ctype=UTF8")};
        db.CreateDatabase(8192);
        db.Close();
        SetPageWrites(building, PageWrites::Cached);
        db.Open();
        ApplyDataSetScripts(db, earlier);
        db.Close();
    });
    return CopyWritable(cached, target);
}

// A data set of the template `writes` takes, holding the rows `statements`
// add (run in one transaction), at `target`: made once for the build tree,
// keyed by the data-set scripts, the page writes and the statements, and
// copied. A test's fixture whose rows are the same in every test takes them
// as one file copy instead of a commit per row.
inline QString DataSetWithRows(const QString& stem, const QStringList& statements, PageWrites writes, const QString& target)
{
    QCryptographicHash key(QCryptographicHash::Sha1);
    HashDataSetScripts(key, [](const QString&) { return true; });
    key.addData(writes == PageWrites::Cached ? QByteArrayLiteral("cached\n") : QByteArrayLiteral("forced\n"));
    for (const QString& s : statements)
        key.addData(s.toUtf8() + '\n');
    const QString cached = CachedBuild(stem, key.result(), QStringLiteral("fdb"), [&](const QString& building) {
        TempDatabase fresh(platform::DbKind::DataSet, QString(), writes);
        TIBTransaction tr(&fresh.Database());
        tr.StartTransaction();
        TIBSQL q(&fresh.Database(), &tr);
        q.ParamCheck = false;
        for (const QString& s : statements) {
            q.SQL.SetText(s);
            q.ExecQuery();
            q.Close();
        }
        tr.Commit();
        fresh.Disconnect();
        if (!QFile::copy(fresh.Path(), building))
            throw std::runtime_error("cannot store " + building.toStdString());
    });
    return CopyWritable(cached, target);
}

// The same, in place of the fresh data set `db` (disconnected for the copy
// and connected again).
inline void FillFromCache(TempDatabase& db, const QString& stem, const QStringList& statements, PageWrites writes)
{
    db.Disconnect();
    DataSetWithRows(stem, statements, writes, db.Path());
    db.Connect();
}

} // namespace nvtest
