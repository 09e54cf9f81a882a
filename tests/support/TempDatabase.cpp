/*
 * Gives each test a Firebird database of its own by copying a template instead of running the
 * scripts again. Templates lie in the build tree under names that hold a hash of their inputs:
 * templateFor builds the plain ones from the scripts, and the medical and cached-writes ones are
 * derived from copies of those. The TempDatabase constructors pick a template, copy it into a
 * temporary folder and open the copy, on which the Exec and Scalar methods then run one statement
 * per call. Templates are changed only under their building name, so a finished one can be copied
 * at any time.
 */
#include "TempDatabase.h"

#include "BuildCache.h"

#include "platform/db/AttachObserver.h"
#include "platform/db/FbApi.h"
#include "platform/db/IBError.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cstdlib>
#include <map>
#include <stdexcept>

namespace nvtest {

namespace {

// Runs before main(), before the client library reads its root: the embedded
// engine must see the build's plugins.conf with the nvudr module folder. The
// sample office's database files are made once for the build tree and copied
// for every test (a caller may name another stock, or none with an empty value);
// the stock follows the build's libraries, which make the office in every test
// program, so the test programs share it.
const bool kFirebirdRootSet = [] {
    // The last argument 1 replaces a FIREBIRD value from outside, while the 0 in the next two
    // calls keeps what the caller has set.
    setenv("FIREBIRD", NV_BINARY_DIR "/fbroot", 1);
    setenv("NV_SAMPLE_OFFICE_STOCK", NV_BINARY_DIR "/fbtemplates/sampleoffice", 0);
    setenv("NV_SAMPLE_OFFICE_INPUTS",
           NV_BINARY_DIR "/src:" NV_BINARY_DIR "/tools/sampleoffice:" NV_BINARY_DIR "/tests/support", 0);
    return true;
}();

// One template database per kind and version of its scripts, built once for
// the build tree (test processes run in parallel and share it) and copied for
// every TempDatabase. A template appears under its name only when complete.
QString templateFor(platform::DbKind kind)
{
    // Scripts are read and hashed once per kind and process. The map is not locked, so calls must
    // come from one thread at a time.
    static std::map<platform::DbKind, QString> known;
    auto it = known.find(kind);
    if (it != known.end())
        return it->second;

    const QString folder = SqlRoot() + QLatin1Char('/') + platform::DbKindFolder(kind);
    QCryptographicHash hash(QCryptographicHash::Sha1);
    for (const QString& file : platform::SqlScriptFiles(folder)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file.toStdString());
        // The name counts as well as the contents, so renaming a script leads to a new template
        // just as editing it does.
        hash.addData(QFileInfo(file).fileName().toUtf8());
        hash.addData(QByteArray(1, '\0'));
        hash.addData(f.readAll());
    }
    const QString dir = QStringLiteral(NV_BINARY_DIR "/fbtemplates");
    QDir().mkpath(dir);
    const QString path = QStringLiteral("%1/%2-%3.fdb")
                             .arg(dir, platform::DbKindFolder(kind), QString::fromLatin1(hash.result().toHex().left(16)));
    MakeFileOnce(path, [&](const QString& building) {
        platform::DbCreateOptions o;
        o.kind = kind;
        o.sqlRoot = SqlRoot();
        o.databaseName = building;
        platform::CreateDatabaseFromScripts(o);
    });
    known.emplace(kind, path);
    return path;
}

// Stores at `path` a template made from the template `base` by `make`, which
// changes a copy of it in place; nothing is done when `path` exists. It is
// made once, under a lock, and appears under its name only when complete.
void deriveTemplate(const QString& base, const QString& path, const std::function<void(const QString&)>& make)
{
    MakeFileOnce(path, [&](const QString& building) {
        if (!QFile::copy(base, building))
            throw std::runtime_error("cannot copy the template " + base.toStdString());
        // QFile::copy carries the template's permissions over, and the engine must be able to
        // write to the copy.
        QFile::setPermissions(building, QFile::ReadOwner | QFile::WriteOwner);
        make(building);
    });
}

// The template `base` without forced writes: a copy of it with the flag
// cleared, made once beside it like the others and appearing under its name
// only when complete.
QString cachedWritesTemplate(const QString& base)
{
    static std::map<QString, QString> known;
    auto it = known.find(base);
    if (it != known.end())
        return it->second;
    // Cuts off the four characters of `.fdb`, so `system-12ab.fdb` gives `system-12ab-cached.fdb`.
    // The hash stays in the name, and a changed base therefore gets a new cached copy.
    const QString path = base.left(base.size() - 4) + QStringLiteral("-cached.fdb");
    deriveTemplate(base, path, [](const QString& building) { SetPageWrites(building, PageWrites::Cached); });
    known.emplace(base, path);
    return path;
}

// Runs `statements` on the database at `path`, each in its own transaction.
void runStatements(const QString& path, const QStringList& statements)
{
    TIBDatabase db;
    db.DatabaseName = path;
    db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    db.Open();
    {
        // The inner block destroys the query and then the transaction before the database they
        // refer to is closed.
        TIBTransaction tr(&db);
        TIBSQL sql(&db, &tr);
        // Procedure and trigger bodies write their own variables as `:name`; with the check on,
        // these would be taken for query parameters.
        sql.ParamCheck = false;
        for (const QString& st : statements) {
            // Firebird makes new tables and other objects usable for later statements on commit,
            // so a script can create a table and then fill it.
            tr.StartTransaction();
            sql.SQL.SetText(st);
            sql.ExecQuery();
            sql.Close();
            tr.Commit();
        }
        sql.Unprepare();
    }
    db.Close();
}

// The medical variant's template: a copy of the data-set template with the
// scripts of sql/dataset/medical applied, built once like the others.
QString medicalTemplate()
{
    static QString known;
    if (!known.isEmpty())
        return known;
    const QString base = templateFor(platform::DbKind::DataSet);
    const QString folder = SqlRoot() + QStringLiteral("/dataset/medical");
    QCryptographicHash hash(QCryptographicHash::Sha1);
    // The base's path holds the hash of the data-set scripts, so a change in those renews the
    // medical template too.
    hash.addData(base.toUtf8());
    QStringList texts;
    for (const QString& file : platform::SqlScriptFiles(folder)) {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read " + file.toStdString());
        const QByteArray text = f.readAll();
        hash.addData(QFileInfo(file).fileName().toUtf8());
        hash.addData(text);
        for (const platform::SqlStatement& st : platform::SplitSqlScript(QString::fromUtf8(text)))
            texts << st.text;
    }
    const QString path = QStringLiteral(NV_BINARY_DIR "/fbtemplates/dataset-medical-%1.fdb")
                             .arg(QString::fromLatin1(hash.result().toHex().left(16)));
    // The statements run only when the template is missing. Capturing `texts` by reference works
    // because the lambda is called before deriveTemplate returns.
    deriveTemplate(base, path, [&texts](const QString& building) { runStatements(building, texts); });
    known = path;
    return path;
}

QString defaultName(platform::DbKind kind)
{
    switch (kind) {
    case platform::DbKind::System: return QStringLiteral("fmaccdef2.fdb");
    case platform::DbKind::DataSet: return QStringLiteral("fmacc2.fdb");
    case platform::DbKind::FileMan: return QStringLiteral("fmfileman.fdb");
    }
    return QStringLiteral("test.fdb");
}

} // namespace

// Attaches with the force-write option, 1 for Forced and 0 for Cached, and detaches again.
// Firebird keeps this setting in the database file, so it holds for later connections and goes
// along when the file is copied.
void SetPageWrites(const QString& path, PageWrites writes)
{
    (void)kFirebirdRootSet;
    namespace fb = platform::fb;
    fb::Xpb dpb(Firebird::IXpbBuilder::DPB);
    dpb.string(isc_dpb_user_name, QByteArrayLiteral("SYSDBA"));
    dpb.integer(isc_dpb_force_write, writes == PageWrites::Forced ? 1 : 0);
    const QByteArray file = path.toUtf8();
    fb::Status st;
    Firebird::IAttachment* att = fb::provider()->attachDatabase(&st, file.constData(), dpb.length(), dpb.buffer());
    // Comes before the status check, so it is called for a failed attach as well.
    fb::notifyAttached();
    st.check(QStringLiteral("TempDatabase.SetPageWrites"), path);
    fb::Ref<Firebird::IAttachment> ref(att);
    att->detach(&st);
    // A successful detach already releases the interface, so the Ref must let go of it or it would
    // be released twice; after a failed detach the Ref keeps it.
    if (!st.failed())
        ref.forget();
    st.check(QStringLiteral("TempDatabase.SetPageWrites"), path);
}

QString FirebirdRoot()
{
    (void)kFirebirdRootSet;
    return QStringLiteral(NV_BINARY_DIR "/fbroot");
}

QString SqlRoot()
{
    return QStringLiteral(NV_SQL_DIR);
}

void CopyPreparedDataSet(const QString& path, const QStringList& statements)
{
    (void)kFirebirdRootSet;
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw std::runtime_error("cannot create the folder of " + path.toStdString());
    DataSetWithRows(QStringLiteral("prepared"), statements, PageWrites::Cached, path);
}

// The XXXXXX in the folder name is replaced by random characters, so tests that run in parallel do
// not meet, even though they use the same database file name.
TempDatabase::TempDatabase(platform::DbKind kind, const QString& fileName, PageWrites writes)
    : m_dir(QDir::tempPath() + QStringLiteral("/nvtest-db-XXXXXX")), m_tr(&m_db)
{
    (void)kFirebirdRootSet;
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for the test database");
    m_path = m_dir.filePath(fileName.isEmpty() ? defaultName(kind) : fileName);
    // For cached writes the flag was already cleared in the template, so no test spends an extra
    // attach on it.
    if (!QFile::copy(writes == PageWrites::Cached ? cachedWritesTemplate(templateFor(kind)) : templateFor(kind), m_path))
        throw std::runtime_error("cannot copy the template database");
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_db.DatabaseName = m_path;
    m_db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    m_db.DefaultTransaction = &m_tr;
    // With nowait a lock conflict raises an error at once instead of hanging the test, and
    // read_committed lets a running transaction see what other connections have committed
    // meanwhile.
    m_tr.Params << QStringLiteral("read_committed") << QStringLiteral("rec_version") << QStringLiteral("nowait");
    m_db.Open();
}

// Takes the same steps as the constructor by kind, but starts from the data-set template or its
// medical variant. Since cachedWritesTemplate works on the path it is given, either one gets a
// cached copy of its own: `dataset-medical-12ab.fdb` leads to `dataset-medical-12ab-cached.fdb`.
TempDatabase::TempDatabase(DataSetVariant variant, const QString& fileName, PageWrites writes)
    : m_dir(QDir::tempPath() + QStringLiteral("/nvtest-db-XXXXXX")), m_tr(&m_db)
{
    (void)kFirebirdRootSet;
    if (!m_dir.isValid())
        throw std::runtime_error("cannot create a temporary folder for the test database");
    m_path = m_dir.filePath(fileName.isEmpty() ? defaultName(platform::DbKind::DataSet) : fileName);
    const QString base = variant == DataSetVariant::Medical ? medicalTemplate() : templateFor(platform::DbKind::DataSet);
    if (!QFile::copy(writes == PageWrites::Cached ? cachedWritesTemplate(base) : base, m_path))
        throw std::runtime_error("cannot copy the template database");
    QFile::setPermissions(m_path, QFile::ReadOwner | QFile::WriteOwner);
    m_db.DatabaseName = m_path;
    m_db.Params << QStringLiteral("user_name=SYSDBA") << QStringLiteral("lc_ctype=UTF8");
    m_db.DefaultTransaction = &m_tr;
    m_tr.Params << QStringLiteral("read_committed") << QStringLiteral("rec_version") << QStringLiteral("nowait");
    m_db.Open();
}

TempDatabase::~TempDatabase()
{
    // An exception leaving a destructor would end the whole test program, so an error on closing
    // is dropped here.
    try {
        if (m_db.Connected())
            m_db.Close();
    } catch (...) {
    }
}

// Leaves the file in place, so a test can close its connection, let something else work on the
// database and come back with Connect. Calling either one twice in a row does nothing more.
void TempDatabase::Disconnect()
{
    if (m_db.Connected())
        m_db.Close();
}

void TempDatabase::Connect()
{
    if (!m_db.Connected())
        m_db.Open();
}

int TempDatabase::Exec(const QString& text, const SqlParams& params)
{
    platform::OwnTransaction own(m_tr);
    TIBSQL sql(&m_db, &m_tr);
    sql.SQL.SetText(text);
    BindParams(sql, params);
    sql.ExecQuery();
    const int rows = sql.RowsAffected();
    sql.Close();
    own.Commit();
    return rows;
}

// Builds the column list and the parameter list from the same names: values for ID and NAME in
// table T give `INSERT INTO T (ID,NAME) VALUES (:ID,:NAME)`, and the same pairs go to Exec for
// binding. At least one value is needed, since empty lists are not valid SQL here.
void TempDatabase::Insert(const QString& table, const SqlParams& values)
{
    QStringList names;
    QStringList marks;
    for (const auto& [name, value] : values) {
        names << name;
        marks << QLatin1Char(':') + name;
    }
    Exec(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, names.join(QLatin1Char(',')),
                                                             marks.join(QLatin1Char(','))),
         values);
}

// Returns the first field of the first row and ignores further rows and columns. A query without a
// row throws instead of returning an empty text, which a test could mistake for a stored value.
QString TempDatabase::ScalarText(const QString& text, const SqlParams& params)
{
    platform::OwnTransaction own(m_tr);
    TIBSQL sql(&m_db, &m_tr);
    sql.SQL.SetText(text);
    BindParams(sql, params);
    sql.ExecQuery();
    if (sql.Eof())
        throw std::runtime_error("query returned no row: " + text.toStdString());
    const QString v = sql.Fields(0).AsString();
    sql.Close();
    own.Commit();
    return v;
}

// Keeps to ScalarText's rules, including the exception when there is no row, but reads the field
// as a 64-bit number.
qint64 TempDatabase::ScalarInt(const QString& text, const SqlParams& params)
{
    platform::OwnTransaction own(m_tr);
    TIBSQL sql(&m_db, &m_tr);
    sql.SQL.SetText(text);
    BindParams(sql, params);
    sql.ExecQuery();
    if (sql.Eof())
        throw std::runtime_error("query returned no row: " + text.toStdString());
    const qint64 v = sql.Fields(0).AsInt64();
    sql.Close();
    own.Commit();
    return v;
}

// `condition` is appended as it stands, so it must bring its own WHERE; when it is empty, the
// whole table is counted. COUNT yields a row even for an empty table, so ScalarInt then returns 0
// rather than throwing.
qint64 TempDatabase::Count(const QString& table, const QString& condition, const SqlParams& params)
{
    return ScalarInt(QStringLiteral("SELECT COUNT(*) FROM %1 %2").arg(table, condition), params);
}

// Drops the views, procedures and triggers that depend on `name` (on its
// column `field` when one is given), deepest first.
void TempDatabase::DropDependents(const QString& name, const QString& field)
{
    // The list is read to its end and the transaction committed before the first DROP, because the
    // drops change the same system table that the query reads.
    std::vector<std::pair<QString, int>> deps;
    {
        TIBTransaction tr(&Database());
        tr.StartTransaction();
        TIBSQL q(&Database(), &tr);
        q.SQL.Add(QStringLiteral("SELECT DISTINCT TRIM(RDB$DEPENDENT_NAME), RDB$DEPENDENT_TYPE FROM RDB$DEPENDENCIES"));
        // An empty F takes the dependents of every column, otherwise only those of the named one.
        // The cast gives the parameter room for a name, where the empty literal beside it would
        // suggest a length of zero.
        q.SQL.Add(QStringLiteral("WHERE RDB$DEPENDED_ON_NAME=:N AND (CAST(:F AS VARCHAR(63)) = '' OR RDB$FIELD_NAME=:F2)"));
        q.ParamByName(QStringLiteral("N")).SetAsString(name);
        q.ParamByName(QStringLiteral("F")).SetAsString(field);
        q.ParamByName(QStringLiteral("F2")).SetAsString(field);
        for (q.ExecQuery(); !q.Eof(); q.Next())
            deps.emplace_back(q.Fields(0).AsString(), q.Fields(1).AsInteger());
        q.Close();
        tr.Commit();
    }
    for (const auto& [dep, type] : deps) {
        // RDB$DEPENDENT_TYPE: 1 view, 2 trigger, 5 procedure, 15 function.
        const QString kind = type == 1   ? QStringLiteral("VIEW")
                             : type == 2 ? QStringLiteral("TRIGGER")
                             : type == 5 ? QStringLiteral("PROCEDURE")
                             : type == 15 ? QStringLiteral("FUNCTION")
                                          : QString();
        // Dependents of other types stay; if one of them still uses the column, the later ALTER
        // TABLE fails.
        if (kind.isEmpty())
            continue;
        // Firebird refuses to drop an object that others depend on, so the recursion goes first:
        // with a view V on the table and a procedure P reading V, P is dropped and then V. The
        // empty field takes in dependents on all columns of `dep`.
        DropDependents(dep, QString());
        try {
            Exec(QStringLiteral("DROP %1 %2").arg(kind, dep));
        } catch (const EIBError&) {
            // already gone through another dependency
        }
    }
}

// Dependents are dropped for good and not created again, so afterwards the database also lacks
// what they did for the remaining columns.
void TempDatabase::DropColumns(const QString& table, const QStringList& columns)
{
    for (const QString& c : columns) {
        DropDependents(table, c);
        Exec(QStringLiteral("ALTER TABLE %1 DROP %2").arg(table, c));
    }
}

// `take` gets the bare file name, without its folder, and decides whether that script runs.
// Statements are committed one by one, so when one fails, the exception leaves the earlier ones in
// place in `db`.
void ApplyDataSetScripts(TIBDatabase& db, const std::function<bool(const QString&)>& take)
{
    TIBTransaction tr(&db);
    TIBSQL sql(&db, &tr);
    sql.ParamCheck = false;
    for (const QString& file : platform::SqlScriptFiles(SqlRoot() + QStringLiteral("/dataset"))) {
        if (!take(QFileInfo(file).fileName()))
            continue;
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw std::runtime_error("cannot read a script");
        for (const platform::SqlStatement& st : platform::SplitSqlScript(QString::fromUtf8(f.readAll()))) {
            tr.StartTransaction();
            sql.SQL.SetText(st.text);
            sql.ExecQuery();
            sql.Close();
            tr.Commit();
        }
    }
}

} // namespace nvtest
