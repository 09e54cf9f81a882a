/*
 * Turns a Firebird database into text files of INSERT statements plus an information file with the
 * row counts the loader checks. fnPumpDataSet opens the parent and then each child through a
 * Source and hands the open database to fnPumpTables. There columnsOf sorts the columns into
 * kinds, selectExpr decides how the server hands a value over, and literal writes what was fetched
 * as SQL. These last two must agree for every kind, since literal relies on the form selectExpr
 * asked for.
 */
#include "maintenance/dbupdate/z5ConvertPump.h"

#include "database/DataModule.h"
#include "platform/core/FileAccess.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"
#include "platform/text/Codec.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

namespace {

// The markup the loader reads inside a line.
const QString Markup[] = {QStringLiteral(");"), QStringLiteral("%CL%"), QStringLiteral("%CR%"), QStringLiteral("%LF%")};

// How a value is fetched and written. A kind without its own case is fetched as it is by
// selectExpr and written as text by literal.
enum class Kind { Text, Number, Real, Date, Time, Timestamp, Binary, Boolean };

struct Column {
    QString name;
    Kind kind = Kind::Text;
};

// Delimits a name for SQL, doubling a quote inside it: A"B becomes "A""B".
QString quoteIdent(const QString& name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Lists a table's columns in field order without the computed ones, which an INSERT cannot fill.
// fnPumpTables takes the column names, the select expressions and the field indexes from this one
// list, so the three stay in step.
std::vector<Column> columnsOf(TIBDatabase& db, TIBTransaction& tr, const QString& table)
{
    TIBSQL q(&db, &tr);
    q.SQL.SetText(QStringLiteral(
        "SELECT TRIM(RF.RDB$FIELD_NAME) AS N, F.RDB$FIELD_TYPE AS T, F.RDB$FIELD_SUB_TYPE AS S, F.RDB$FIELD_SCALE AS SC "
        "FROM RDB$RELATION_FIELDS RF JOIN RDB$FIELDS F ON F.RDB$FIELD_NAME = RF.RDB$FIELD_SOURCE "
        "WHERE RF.RDB$RELATION_NAME = :T AND F.RDB$COMPUTED_BLR IS NULL ORDER BY RF.RDB$FIELD_POSITION"));
    q.ParamByName(QStringLiteral("T")).SetAsString(table);
    std::vector<Column> out;
    for (q.ExecQuery(); !q.Eof(); q.Next()) {
        Column c;
        c.name = q.FieldByName(QStringLiteral("N")).AsString();
        const int type = q.FieldByName(QStringLiteral("T")).AsInteger();
        const int sub = q.FieldByName(QStringLiteral("S")).AsInteger();
        switch (type) {
        // Scaled decimals stored as these integers are Number too; the cast in selectExpr keeps
        // their decimal places.
        case 7: case 8: case 16: c.kind = Kind::Number; break;
        case 10: case 27: c.kind = Kind::Real; break;
        case 12: c.kind = Kind::Date; break;
        case 13: c.kind = Kind::Time; break;
        case 35: c.kind = Kind::Timestamp; break;
        case 23: c.kind = Kind::Boolean; break;
        case 261: c.kind = sub == 1 ? Kind::Text : Kind::Binary; break;
        case 14: case 37: c.kind = sub == 1 ? Kind::Binary : Kind::Text; break;  // OCTETS are bytes
        default: c.kind = Kind::Text; break;
        }
        out.push_back(c);
    }
    q.Close();
    return out;
}

// The select expression that lets the server write a value exactly.
QString selectExpr(const Column& c)
{
    switch (c.kind) {
    case Kind::Number:
    case Kind::Date:
    case Kind::Time:
    case Kind::Timestamp:
    case Kind::Boolean:
        // The 64 characters leave room for the longest of these texts: a timestamp such as
        // 2024-01-31 12:34:56.7890 takes 24.
        return QStringLiteral("CAST(%1 AS VARCHAR(64))").arg(quoteIdent(c.name));
    default:
        // Text, bytes, and floating values (the server's text of a double
        // keeps 16 digits, too few to give the same value back).
        return quoteIdent(c.name);
    }
}

// A double as an expression the server evaluates to exactly that value: its
// integer mantissa times a power of two. (The server's text of a double keeps
// 16 digits, and its reading of a decimal text is not always the nearest
// double: both would change the value's last bits.)
QString doubleLiteral(double value)
{
    // Zero has to leave here: with a mantissa of 0 the halving loop below would never end.
    if (value == 0.0 || !std::isfinite(value))
        return QStringLiteral("0e0");
    int exponent = 0;
    const double fraction = std::frexp(value, &exponent);
    // The fraction's magnitude lies in [0.5, 1) and a double has 53 significant bits, so scaling
    // by 2^53 gives a whole number and the cast drops nothing.
    auto mantissa = static_cast<int64_t>(std::ldexp(fraction, 53));
    exponent -= 53;
    // Halves the mantissa until it is odd. For 0.75 it starts as 3 * 2^51 with exponent -53 and
    // ends after 51 rounds as 3 with -2, written (3 * POWER(2e0, -2)).
    while (mantissa % 2 == 0) {
        mantissa /= 2;
        ++exponent;
    }
    return QStringLiteral("(%1 * POWER(2e0, %2))").arg(mantissa).arg(exponent);
}

// Writes one fetched value as SQL. NULL is settled before the kind is looked at, so a null text
// and an empty one stay different. Number, Boolean and the date kinds arrive as the server's own
// text and are only trimmed, put in upper case or quoted.
QString literal(const Column& c, const TIBXSQLVAR& v)
{
    if (v.IsNull())
        return QStringLiteral("NULL");
    switch (c.kind) {
    case Kind::Number:
        return v.AsString().trimmed();
    case Kind::Real:
        return doubleLiteral(v.AsDouble());
    case Kind::Boolean:
        return v.AsString().trimmed().toUpper();
    case Kind::Date:
    case Kind::Time:
    case Kind::Timestamp:
        return QLatin1Char('\'') + v.AsString().trimmed() + QLatin1Char('\'');
    case Kind::Binary: {
        // Hex digits cannot form a line break or a markup word, so bytes need none of the escaping
        // that text gets: 0D 0A becomes x'0d0a'.
        const QByteArray bytes = v.AsBytes();
        return bytes.isEmpty() ? QStringLiteral("''") : QStringLiteral("x'%1'").arg(QString::fromLatin1(bytes.toHex()));
    }
    case Kind::Text:
        break;
    }
    return fnPumpTextLiteral(v.AsString());
}

// QSaveFile collects the text in a temporary file and puts it under the real name on commit, so a
// failed write leaves no partial file there. The commit also reports an earlier failed write,
// which is why the result of write is not tested.
void writeText(const QString& path, const QString& text)
{
    QSaveFile f(path);
    if (!platform::OpenForWriting(f))
        throw EIBClientError(QStringLiteral("%1 を書き込めません").arg(path), QStringLiteral("Pump"));
    f.write(platform::encodeText(text, platform::TextEncoding::ShiftJis));
    if (!f.commit())
        throw EIBClientError(QStringLiteral("%1 を書き込めません").arg(path), QStringLiteral("Pump"));
}

// A database to read: the file itself, or a backup restored into scratch.
struct Source {
    // Deleted with its contents when the Source is destroyed, so the Source must outlive any
    // connection to path. In pumpOne it is declared before the database and is therefore destroyed
    // after it.
    QTemporaryDir scratch;
    QString path;
    explicit Source(const QString& source)
    {
        if (!source.endsWith(QLatin1String(".fbk"), Qt::CaseInsensitive)) {
            path = source;
            return;
        }
        if (!scratch.isValid())
            throw EIBClientError(QStringLiteral("作業フォルダを作成できません"), QStringLiteral("Pump"));
        path = scratch.filePath(QStringLiteral("old.fdb"));
        platform::ServiceConnection conn;
        platform::RestoreOptions options;
        options.backupFile = source;
        options.database = path;
        platform::RestoreDatabase(conn, options);
    }
};

// Gives the first field of the first row, or -1 when there is no row or the field is NULL. A data
// type of -1 reaches the information file, and the migration finds no image for it and stops.
int32_t readInt(TIBDatabase& db, TIBTransaction& tr, const QString& text)
{
    TIBSQL q(&db, &tr);
    q.SQL.SetText(text);
    q.ExecQuery();
    const int32_t v = q.Eof() || q.Fields(0).IsNull() ? -1 : q.Fields(0).AsInteger();
    q.Close();
    return v;
}

} // namespace

// Example: the text a); followed by CR LF and b becomes 'a)' || ';' || '%CL%' || 'b'.
QString fnPumpTextLiteral(const QString& text)
{
    // Pieces of the value, each written as its own literal: line breaks become
    // runs of escape words in pieces of their own (so no escape word touches
    // the value's text), and a literal markup word is cut after its first
    // character.
    QStringList pieces;
    QString piece;
    bool escapes = false;
    auto cut = [&] {
        pieces.append(piece);
        piece.clear();
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text.at(i);
        const bool lineBreak = ch == QLatin1Char('\r') || ch == QLatin1Char('\n');
        // A change between text and line breaks closes the piece. After a markup cut the piece is
        // already empty, and closing it again would add a useless ''.
        if (lineBreak != escapes && !piece.isEmpty())
            cut();
        escapes = lineBreak;
        if (lineBreak) {
            if (ch == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n')) {
                piece += QStringLiteral("%CL%");
                ++i;
            } else {
                piece += ch == QLatin1Char('\r') ? QStringLiteral("%CR%") : QStringLiteral("%LF%");
            }
            continue;
        }
        bool markup = false;
        // Looks ahead in the whole value, not in the piece, so the cut falls right after the
        // word's first character: 100%CL% becomes '100%' || 'CL%'.
        for (const QString& m : Markup)
            markup = markup || QStringView(text).mid(i).startsWith(m);
        piece += ch;
        if (markup)
            cut();
    }
    // An empty text must still give one piece, written ''; without it the VALUES list would lack a
    // value.
    if (!piece.isEmpty() || pieces.isEmpty())
        cut();
    QStringList quoted;
    // Quotes are doubled only after the cutting, so no cut can fall between the two halves of a
    // doubled quote.
    for (const QString& p : pieces)
        quoted.append(QLatin1Char('\'') + QString(p).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''));
    return quoted.join(QStringLiteral(" || "));
}

// Pumps one open database. A table without rows gets neither a file nor an entry in Rows.
// Statements sums the rows of the written files; it becomes the count that the migration compares
// with the statements it executed.
TConvertPumpResult fnPumpTables(TIBDatabase& db, const QString& folder)
{
    TConvertPumpResult result;
    if (!QDir().mkpath(folder))
        throw EIBClientError(QStringLiteral("%1 を作成できません").arg(folder), QStringLiteral("Pump"));
    // The table files of an earlier pump into this folder are not part of
    // this data set: the loader would load those of a table that now has no
    // rows.
    for (const QString& stale : QDir(folder).entryList({QStringLiteral("*.sql")}, QDir::Files))
        if (!QFile::remove(QDir(folder).filePath(stale)))
            throw EIBClientError(QStringLiteral("%1 を削除できません").arg(QDir(folder).filePath(stale)), QStringLiteral("Pump"));
    TIBTransaction tr(&db);
    // A read-only snapshot: every query sees the data as it stood when the transaction began, so
    // the table files agree with each other even if another connection commits meanwhile.
    tr.Params = QStringList{QStringLiteral("read"), QStringLiteral("concurrency")};
    platform::OwnTransaction own(tr, platform::TransactionEnd::Commit);
    QStringList tables;
    {
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT TRIM(RDB$RELATION_NAME) FROM RDB$RELATIONS "
                                     "WHERE RDB$VIEW_SOURCE IS NULL AND RDB$SYSTEM_FLAG = 0 ORDER BY 1"));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            tables.append(q.Fields(0).AsString());
        q.Close();
    }
    result.DataType = readInt(db, tr, QStringLiteral("SELECT DATATYPE FROM ACCDEF1 WHERE REC = 1"));
    result.CodeType = readInt(db, tr, QStringLiteral("SELECT CODETYPE FROM ACCDEF1 WHERE REC = 1"));
    // A missing setting comes back as -1 and is raised to 0, the field's default.
    result.GassanDataKbn = std::max(0, readInt(db, tr, QStringLiteral("SELECT CAST(ATEXT AS INTEGER) FROM ACCREG "
                                                                      "WHERE AGROUP = '基本設定' AND ACODE = '合算データ区分'")));
    for (const QString& table : tables) {
        // The layout version is the migration's own to write.
        if (table == QLatin1String("ACCVERSION"))
            continue;
        const std::vector<Column> cols = columnsOf(db, tr, table);
        if (cols.empty())
            continue;
        QStringList names;
        QStringList exprs;
        for (const Column& c : cols) {
            names.append(c.name);
            exprs.append(selectExpr(c));
        }
        // Naming the columns keeps the statement independent of the column order in the database
        // it is loaded into.
        const QString head = QStringLiteral("INSERT INTO %1 (%2) VALUES (").arg(table, names.join(QStringLiteral(", ")));
        TIBSQL q(&db, &tr);
        q.SQL.SetText(QStringLiteral("SELECT %1 FROM %2").arg(exprs.join(QStringLiteral(", ")), quoteIdent(table)));
        QString text;
        int64_t rows = 0;
        for (q.ExecQuery(); !q.Eof(); q.Next()) {
            QStringList values;
            for (size_t i = 0; i < cols.size(); ++i)
                values.append(literal(cols[i], q.Fields(static_cast<int>(i))));
            // The loader takes a statement as ended only where ); closes a line outside quotes, so
            // each row ends exactly so: INSERT INTO T (A, B) VALUES (1, 'x');
            text += head + values.join(QStringLiteral(", ")) + QStringLiteral(");\r\n");
            ++rows;
        }
        q.Close();
        if (rows == 0)
            continue;
        writeText(QDir(folder).filePath(table + QStringLiteral(".sql")), text);
        result.Rows.insert(table, rows);
        result.Statements += rows;
    }
    own.Commit();
    return result;
}

TConvertPumpResult fnPumpDataSet(const QString& source, const QString& folder, int32_t opCode, int32_t appType,
                                 const QList<TConvertPumpChild>& children)
{
    auto pumpOne = [](const QString& database, const QString& into) {
        Source src(database);
        TIBDatabase db;
        db.DatabaseName = src.path;
        db.Params = TDM::fnConnectParams();
        db.Open();
        TConvertPumpResult r = fnPumpTables(db, into);
        db.Close();
        return r;
    };
    // The information file goes first and comes back last: a pump that stops
    // half-way leaves none, so nothing runs on a mix of two data sets.
    const QString infoFile = QDir(folder).filePath(QStringLiteral("convert_info.txt"));
    if (QFileInfo::exists(infoFile) && !QFile::remove(infoFile))
        throw EIBClientError(QStringLiteral("%1 を削除できません").arg(infoFile), QStringLiteral("Pump"));
    const TConvertPumpResult parent = pumpOne(source, folder);
    // The sqlcount line covers the parent's rows alone; each child's rows are counted in its own
    // line below.
    QStringList info{QStringLiteral("opcode=%1").arg(opCode), QStringLiteral("apptype=%1").arg(appType),
                     QStringLiteral("datatype=%1").arg(parent.DataType), QStringLiteral("codetype=%1").arg(parent.CodeType),
                     QStringLiteral("sqlcount=%1").arg(parent.Statements),
                     QStringLiteral("gassandatakbn=%1").arg(parent.GassanDataKbn)};
    if (!children.isEmpty()) {
        info.append(QStringLiteral("gassanchildcnt=%1").arg(children.size()));
        for (int n = 0; n < children.size(); ++n) {
            const TConvertPumpResult child = pumpOne(children[n].Database, QDir(folder).filePath(children[n].Name));
            // Numbers start at 1 and are padded to two digits, 01 for the first child and 100 for
            // the hundredth. fnReadConvertInfo builds its keys the same way, so both must change
            // together.
            const QString nn = QStringLiteral("%1").arg(n + 1, 2, 10, QLatin1Char('0'));
            info.append(QStringLiteral("gassanchilddata%1=%2").arg(nn, children[n].Name));
            info.append(QStringLiteral("gassanchildsqlcount%1=%2").arg(nn).arg(child.Statements));
        }
    }
    writeText(infoFile, info.join(QStringLiteral("\r\n")) + QStringLiteral("\r\n"));
    return parent;
}
