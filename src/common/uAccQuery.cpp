/*
 * Keeps settings of the open data set as text under a group and a key, in ACCREG and MSD_HOUKOKU,
 * and pictures and memos as bytes in ACCREG_BLOB_BINARY. The functions that touch these tables
 * follow one order: an OwnTransaction on the data transaction, a statement bound to the same
 * transaction, the statement released, then Commit. Values pass through valueToText on the way in
 * and textToValue on the way out, under the type name the caller gives. The statement factories
 * return nullptr when they cannot bind, which the helpers here turn into a raised error. Some
 * readers also write: a missing row may be inserted with its default.
 */
#include "common/uAccQuery.h"

#include "common/uAccDbLink.h"
#include "common/uAccError.h"
#include "common/uAccFunction.h"
#include "common/uAccRecord.h"
#include "common/uAccRegValue.h"

#include "platform/db/IBDatabase.h"
#include "platform/db/IBQuery.h"
#include "platform/db/IBSQL.h"
#include "platform/os/Folders.h"
#include "platform/text/Codec.h"
#include "platform/text/DelphiFormat.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryFile>

#include <exception>
#include <optional>

namespace {

const QString TypeText = QStringLiteral("文字");

// These names are stored in FTYPE and compared on reading, so changing one would make the rows
// already stored under it read as a null value.
const QString KindPicture = QStringLiteral("画像");
const QString KindJpeg = QStringLiteral("画Ｊ");
const QString KindMemo = QStringLiteral("メモ");

const QString CRLF = QStringLiteral("\r\n");

const QString NoDataSet = QStringLiteral("no data set is open (the data module's connection is not available)");

// Checks the database as well as the transaction, so callers get a usable reference or
// ENotConnectedError, never a null pointer.
TIBTransaction& dataTransaction()
{
    TIBTransaction* t = AccDbLink().IBTransactionDAT;
    if (!t || !AccDbLink().IBDatabaseDAT)
        throw ENotConnectedError(QStringLiteral("dataTransaction"), NoDataSet);
    return *t;
}

std::unique_ptr<TIBSQL> dataStatement()
{
    // Without the snapshot flag the statement is bound to IBTransactionDAT, the same transaction
    // dataTransaction returns for OwnTransaction. The two must stay paired, or the commit would
    // not cover what the statement did.
    std::unique_ptr<TIBSQL> q = fnCreateSQL(AccDatName, false);
    if (!q)
        throw ENotConnectedError(QStringLiteral("dataStatement"), NoDataSet);
    return q;
}

// Replaces the whole text, so one statement object can serve a lookup and then the write that
// follows it. Callers close the lookup first.
void setSql(TIBSQL& q, std::initializer_list<QString> lines)
{
    q.SQL.Clear();
    for (const QString& l : lines)
        q.SQL.Add(l);
}

TRegTypes typesOf(bool houkoku)
{
    // The statement-report registry knows neither reals nor date-times.
    return TRegTypes{!houkoku, !houkoku};
}

// The text a value is stored as under a type name; throws for an unknown type
// or a value that does not fit it.
QString valueToText(const QString& typeName, const QVariant& value, bool houkoku)
{
    const std::optional<QString> text = fnRegValueText(typeName, value, typesOf(houkoku));
    if (!text)
        throw EAccRegTypeError(QStringLiteral("unknown type name \"%1\"").arg(typeName).toStdString());
    return *text;
}

// The value of a stored text read under a type name: bad texts read as 0,
// False or the zero date, except an amount that cannot be held (raised).
QVariant textToValue(const QString& typeName, QString text, bool houkoku)
{
    // An empty text is passed on as one blank, so the converter never receives an empty string,
    // whether it came from the row or from the default.
    if (text.isEmpty())
        text = QStringLiteral(" ");
    return fnRegTextValue(typeName, text, typesOf(houkoku), TRegBoolRule::TrueAnyCase);
}

// Lines as a string list takes a text: CR LF, CR or LF end a line, and a break
// at the very end adds no empty line.
QStringList textLines(const QString& text)
{
    // For example "a\r\n\nb\n" gives "a", "" and "b": CR LF counts once, the lone LF closes an
    // empty line, and the final LF leaves nothing over to add.
    QStringList lines;
    QString cur;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\r' || c == u'\n') {
            lines << cur;
            cur.clear();
            if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n')
                ++i;
        } else {
            cur += c;
        }
    }
    if (!cur.isEmpty())
        lines << cur;
    return lines;
}

QString tempFolder()
{
    const QString t = SystemDef.TEMP.isEmpty() ? platform::folders::temp() : SystemDef.TEMP;
    // The slash is cut because the caller adds its own. A folder of "/" becomes empty, and the
    // joined path still begins with a single slash.
    return t.endsWith(u'/') ? t.chopped(1) : t;
}

// A new file in the temporary folder holding the bytes; its name is unique even
// for two reads in the same second.
QString writePictureFile(const QByteArray& bytes, const QString& ext)
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMddHHmmss"));
    // QTemporaryFile replaces the XXXXXX with characters that make the name unique, and keeps the
    // extension after it.
    QTemporaryFile f(tempFolder() + QStringLiteral("/accreg-") + stamp + QStringLiteral("-XXXXXX") + ext);
    // With automatic removal on, the file would vanish when f goes out of scope, just as its name
    // is returned. Nothing here deletes it later, so that is left to the caller.
    f.setAutoRemove(false);
    if (!f.open())
        throw EFileAccessError(QStringLiteral("writePictureFile"), tempFolder(),
                               QStringLiteral("cannot create a file in %1: %2").arg(tempFolder(), f.errorString()));
    // The flush brings out write errors still hidden by buffering, such as a full disk, while the
    // half-written file can still be removed.
    if (f.write(bytes) != bytes.size() || !f.flush()) {
        const QString err = f.errorString();
        f.remove();
        throw EFileAccessError(QStringLiteral("writePictureFile"), f.fileName(),
                               QStringLiteral("cannot write %1: %2").arg(f.fileName(), err));
    }
    return f.fileName();
}

// What differs between the key and value tables, so that readKeyValue can serve both ACCREG and
// MSD_HOUKOKU. An empty insert is allowed only for callers that pass insertMissing as false.
struct TKeyValueTable {
    QString select;      // one line, reads the text column first
    QString insert;      // one line
    QString groupParam;
    QString keyParam;
    QString typeParam;
    QString textParam;
    bool houkoku;
};

// Looks the row up and has three outcomes: the stored text, the default alone, or the default
// after inserting it as a new row. The stored type name is not consulted; the text is converted
// under the caller's typeName.
QVariant readKeyValue(const TKeyValueTable& t, const QString& group, const QString& key, const QString& typeName,
                      const QString& defaultText, const QString& textField, bool insertMissing = true)
{
    platform::OwnTransaction own(dataTransaction());
    std::unique_ptr<TIBSQL> q = dataStatement();
    setSql(*q, {t.select});
    q->ParamByName(t.groupParam).SetAsString(group);
    q->ParamByName(t.keyParam).SetAsString(key);
    q->ExecQuery();
    QString text;
    if (!q->Eof()) {
        // An existing row wins even when its text is empty; the default is for a missing row only.
        text = q->FieldByName(textField).AsString();
        q->Close();
    } else if (!insertMissing) {
        q->Close();
        text = defaultText;
    } else {
        q->Close();
        text = defaultText;
        // The default is stored as the raw text given, without a check against typeName, and the
        // next read then finds a row.
        setSql(*q, {t.insert});
        q->ParamByName(t.groupParam).SetAsString(group);
        q->ParamByName(t.keyParam).SetAsString(key);
        q->ParamByName(t.typeParam).SetAsString(typeName);
        q->ParamByName(t.textParam).SetAsString(defaultText);
        q->ExecQuery();
    }
    q.reset();
    own.Commit();
    // Converted only after Commit has been called, so an amount that cannot be held raises its
    // error without by itself undoing an inserted default.
    return textToValue(typeName, text, t.houkoku);
}

// Lets DeleteAccRegBlob bind only the parameters its statement really has, whatever their letter
// case.
bool hasParam(TIBSQL& q, const QString& name)
{
    for (int i = 0; i < q.ParamCount(); ++i)
        if (q.Params(i).Name().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

} // namespace

namespace {

// Both factories bind to the same connection: "ACCDEF" (exactly) is the
// system database, anything else the data set's, with its snapshot
// transaction when asked. Nothing to bind to, or any failure, gives nullptr.
template <typename T>
std::unique_ptr<T> createBound(const QString& databaseName, bool snapshot)
{
    try {
        const TAccDbLink& link = AccDbLink();
        TIBDatabase* db = nullptr;
        TIBTransaction* tr = nullptr;
        // The comparison is case-sensitive, and for the system database the snapshot flag has no
        // effect.
        if (databaseName == AccDefName) {
            db = link.IBDatabaseDEF;
            tr = link.IBTransactionDEF;
        } else {
            db = link.IBDatabaseDAT;
            tr = snapshot ? link.IBTransactionDATSS : link.IBTransactionDAT;
        }
        if (!db || !tr)
            return nullptr;
        auto q = std::make_unique<T>(db, tr);
        q->SQL.Clear();
        return q;
    } catch (const std::exception&) {
        // The reason for a failure is lost here; callers see nullptr and have to test for it
        // before use.
        return nullptr;
    }
}

} // namespace

// The caller owns the query, which holds plain pointers to the shared connection and its
// transaction.
std::unique_ptr<TIBQuery> fnCreateQuery(const QString& databaseName, bool snapshot)
{
    return createBound<TIBQuery>(databaseName, snapshot);
}

std::unique_ptr<TIBSQL> fnCreateSQL(const QString& databaseName, bool snapshot)
{
    return createBound<TIBSQL>(databaseName, snapshot);
}

// Reading has a side effect: a missing key is inserted with defaultText. Use ReadAccRegValue where
// the table must stay as it is.
QVariant GetAccRegValue(const QString& group, const QString& key, const QString& typeName,
                        const QString& defaultText)
{
    static const TKeyValueTable table{
        QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "),
        QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT) VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)"),
        QStringLiteral("AGROUP"), QStringLiteral("ACODE"), QStringLiteral("ATYPE"), QStringLiteral("ATEXT"), false};
    return readKeyValue(table, group, key, typeName, defaultText, QStringLiteral("ATEXT"));
}

QVariant ReadAccRegValue(const QString& group, const QString& key, const QString& typeName,
                         const QString& defaultText)
{
    // The insert statement is left empty, so the false passed below must stay; with true a missing
    // key would run an empty statement.
    static const TKeyValueTable table{
        QStringLiteral("SELECT ATYPE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP AND ACODE=:ACODE "), QString(),
        QStringLiteral("AGROUP"), QStringLiteral("ACODE"), QStringLiteral("ATYPE"), QStringLiteral("ATEXT"), false};
    return readKeyValue(table, group, key, typeName, defaultText, QStringLiteral("ATEXT"), false);
}

namespace {

// Cuts the ordinary blank (U+0020) only; a full-width space at the end stays part of the key.
QString trailingBlanksCut(QString s)
{
    while (s.endsWith(u' '))
        s.chop(1);
    return s;
}

} // namespace

// Loads a whole group with one query, for callers that need several of its keys. The texts are a
// copy taken now: a later PutAccRegValue does not show up in this object.
TAccRegGroup::TAccRegGroup(const QString& group)
{
    platform::OwnTransaction own(dataTransaction());
    std::unique_ptr<TIBSQL> q = dataStatement();
    setSql(*q, {QStringLiteral("SELECT ACODE,ATEXT FROM ACCREG WHERE AGROUP=:AGROUP")});
    q->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
    // Keys compare as the database compares them: trailing blanks do not count.
    for (q->ExecQuery(); !q->Eof(); q->Next()) {
        const QString key = trailingBlanksCut(q->FieldByName(QStringLiteral("ACODE")).AsString());
        // Keys that differ only in trailing blanks, such as "A" and "A ", fall together here, and
        // the first row delivered is kept.
        if (!m_texts.contains(key))
            m_texts.insert(key, q->FieldByName(QStringLiteral("ATEXT")).AsString());
    }
    q->Close();
    q.reset();
    own.Commit();
}

// Cuts the key as the constructor did, so both sides match. A key not found gives the converted
// default and, unlike GetAccRegValue, inserts nothing.
QVariant TAccRegGroup::Value(const QString& key, const QString& typeName, const QString& defaultText) const
{
    const auto it = m_texts.constFind(trailingBlanksCut(key));
    return textToValue(typeName, it == m_texts.cend() ? defaultText : *it, false);
}

void PutAccRegValue(const QString& group, const QString& key, const QString& typeName, const QVariant& value)
{
    // Rejected before anything touches the database.
    const QString text = valueToText(typeName, value, false);

    platform::OwnTransaction own(dataTransaction());
    std::unique_ptr<TIBSQL> q = dataStatement();
    setSql(*q, {QStringLiteral("SELECT COUNT(AGROUP) AS RECCNT FROM ACCREG"),
                QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)")});
    q->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q->ExecQuery();
    const int count = q->Eof() ? 0 : q->FieldByName(QStringLiteral("RECCNT")).AsInteger();
    q->Close();

    // An update changes ATEXT alone and the row keeps its ATYPE. Only the insert has an ATYPE
    // parameter, which is why it is bound inside that branch and the other three after it.
    if (count > 0) {
        setSql(*q, {QStringLiteral("UPDATE ACCREG SET ATEXT=:ATEXT"),
                    QStringLiteral("WHERE AGROUP=:AGROUP AND ACODE=:ACODE")});
    } else {
        setSql(*q, {QStringLiteral("INSERT INTO ACCREG(AGROUP,ACODE,ATYPE,ATEXT)"),
                    QStringLiteral("VALUES(:AGROUP,:ACODE,:ATYPE,:ATEXT)")});
        q->ParamByName(QStringLiteral("ATYPE")).SetAsString(typeName);
    }
    q->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q->ParamByName(QStringLiteral("ATEXT")).SetAsString(text);
    q->ExecQuery();
    q.reset();
    own.Commit();
}

// A key that does not exist is no error: the statement then deletes no rows.
void DeleteAccRegValue(const QString& group, const QString& key)
{
    platform::OwnTransaction own(dataTransaction());
    std::unique_ptr<TIBSQL> q = dataStatement();
    setSql(*q, {QStringLiteral("DELETE FROM ACCREG"), QStringLiteral("WHERE (AGROUP=:AGROUP) AND (ACODE=:ACODE)")});
    q->ParamByName(QStringLiteral("AGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("ACODE")).SetAsString(key);
    q->ExecQuery();
    q.reset();
    own.Commit();
}

// The row's own FTYPE decides how the bytes are read, not the caller's kind. A picture comes back
// as the path of a newly written file, a memo as text; a missing row or another stored kind gives
// a null QVariant.
QVariant GetAccRegBlob(const QString& group, const QString& key, const QString& /*kind*/)
{
    platform::OwnTransaction own(dataTransaction());
    std::unique_ptr<TIBSQL> q = dataStatement();
    setSql(*q, {QStringLiteral("SELECT FGROUP,FKEY,FTYPE,FVALUE FROM ACCREG_BLOB_BINARY"),
                QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY")});
    q->ParamByName(QStringLiteral("FGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("FKEY")).SetAsString(key);
    q->ExecQuery();

    QVariant result;
    if (!q->Eof()) {
        const QString storedKind = q->FieldByName(QStringLiteral("FTYPE")).AsString();
        const QByteArray bytes = q->FieldByName(QStringLiteral("FVALUE")).AsBytes();
        if (storedKind == KindPicture || storedKind == KindJpeg) {
            result = writePictureFile(bytes, storedKind == KindJpeg ? QStringLiteral(".jpg") : QStringLiteral(".bmp"));
        } else if (storedKind == KindMemo) {
            // CP932 is the encoding taken when the bytes carry no byte order mark; PutAccRegBlob
            // writes the mark only for its UTF-16LE form.
            const QString text = platform::decodeWithBom(bytes, platform::TextEncoding::ShiftJis);
            QString joined;
            // Each line gets a CR LF, the last one too, so "a\nb" is returned as "a\r\nb\r\n".
            for (const QString& line : textLines(text))
                joined += line + CRLF;
            result = joined;
        }
    }
    q->Close();
    q.reset();
    own.Commit();
    return result;
}

// For the picture kinds value is the path of a file to read, for a memo it is the text itself. The
// bytes are complete before the transaction begins, so an unreadable file or an unknown kind
// leaves the table untouched.
void PutAccRegBlob(const QString& group, const QString& key, const QString& kind, const QVariant& value)
{
    QByteArray bytes;
    if (kind == KindPicture || kind == KindJpeg) {
        const QString file = value.toString();
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            throw EFileAccessError(QStringLiteral("PutAccRegBlob"), file,
                                   QStringLiteral("cannot read %1: %2").arg(file, f.errorString()));
        bytes = f.readAll();
    } else if (kind == KindMemo) {
        // CP932 lines as the memo is stored; a text CP932 cannot hold is kept
        // whole as UTF-16LE with its mark, which the reader recognises.
        QString text;
        // Rebuilding the text from its lines gives the stored memo one form of line break,
        // whichever form the caller used.
        for (const QString& line : textLines(value.toString()))
            text += line + CRLF;
        if (platform::canEncode(text, platform::TextEncoding::ShiftJis))
            bytes = platform::encodeText(text, platform::TextEncoding::ShiftJis);
        else
            bytes = platform::byteOrderMark(platform::TextEncoding::Utf16LE)
                    + platform::encodeText(text, platform::TextEncoding::Utf16LE);
    } else {
        throw EAccRegTypeError(QStringLiteral("unknown blob kind \"%1\"").arg(kind).toStdString());
    }

    platform::OwnTransaction own(dataTransaction());
    std::unique_ptr<TIBSQL> q = dataStatement();
    setSql(*q, {QStringLiteral("SELECT COUNT(FGROUP) AS RECCNT FROM ACCREG_BLOB_BINARY"),
                QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)")});
    q->ParamByName(QStringLiteral("FGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("FKEY")).SetAsString(key);
    q->ExecQuery();
    const int count = q->Eof() ? 0 : q->FieldByName(QStringLiteral("RECCNT")).AsInteger();
    q->Close();

    // Unlike PutAccRegValue, the update also rewrites the type, because GetAccRegBlob goes by it;
    // a memo's row can so become a picture's. Both statements take the same four parameters and
    // share the binding below.
    if (count > 0)
        setSql(*q, {QStringLiteral("UPDATE ACCREG_BLOB_BINARY SET FTYPE=:FTYPE,FVALUE=:FVALUE"),
                    QStringLiteral("WHERE FGROUP=:FGROUP AND FKEY=:FKEY")});
    else
        setSql(*q, {QStringLiteral("INSERT INTO ACCREG_BLOB_BINARY(FGROUP,FKEY,FTYPE,FVALUE)"),
                    QStringLiteral("VALUES(:FGROUP,:FKEY,:FTYPE,:FVALUE)")});
    q->ParamByName(QStringLiteral("FGROUP")).SetAsString(group);
    q->ParamByName(QStringLiteral("FKEY")).SetAsString(key);
    q->ParamByName(QStringLiteral("FTYPE")).SetAsString(kind);
    q->ParamByName(QStringLiteral("FVALUE")).SetAsBytes(bytes);
    q->ExecQuery();
    q.reset();
    own.Commit();
}

// A condition that is not empty takes the place of the whole WHERE line, so it has to bring the
// word WHERE itself. It may use :FGROUP and :FKEY, both or neither; group and key count only where
// it names them.
void DeleteAccRegBlob(const QString& group, const QString& key, const QString& condition)
{
    platform::OwnTransaction own(dataTransaction());
    std::unique_ptr<TIBSQL> q = dataStatement();
    setSql(*q, {QStringLiteral("DELETE FROM ACCREG_BLOB_BINARY"),
                condition.isEmpty() ? QStringLiteral("WHERE (FGROUP=:FGROUP) AND (FKEY=:FKEY)") : condition});
    // Prepared first, so that hasParam looks at the parameters of the statement as it will run.
    q->Prepare();
    // Group and key are always values bound as parameters, never text.
    if (hasParam(*q, QStringLiteral("FGROUP")))
        q->ParamByName(QStringLiteral("FGROUP")).SetAsString(group);
    if (hasParam(*q, QStringLiteral("FKEY")))
        q->ParamByName(QStringLiteral("FKEY")).SetAsString(key);
    q->ExecQuery();
    q.reset();
    own.Commit();
}

// Works like GetAccRegValue, including the insert of a missing row, but on MSD_HOUKOKU and with
// the narrower set of types.
QVariant GetHoukokuValue(const QString& group, const QString& key, const QString& typeName,
                         const QString& defaultText)
{
    static const TKeyValueTable table{
        QStringLiteral("SELECT MDTEXT1 FROM MSD_HOUKOKU WHERE MDGROUP=:MDGROUP AND MDCODE=:MDCODE "),
        QStringLiteral(
            "INSERT INTO MSD_HOUKOKU(MDGROUP,MDCODE,MDTYPE,MDTEXT1) VALUES(:MDGROUP,:MDCODE,:MDTYPE,:MDTEXT1)"),
        QStringLiteral("MDGROUP"), QStringLiteral("MDCODE"), QStringLiteral("MDTYPE"), QStringLiteral("MDTEXT1"), true};
    return readKeyValue(table, group, key, typeName, defaultText, QStringLiteral("MDTEXT1"));
}

// Tests for a part of the text, so a stored "社会医療法人" matches "社会". The checks stop at the first
// match, and each lookup made inserts an empty row if its key is missing.
bool fnIsZaidanSyakaiTokutei()
{
    const QString group = QStringLiteral("法人概要");
    const QString empty;
    if (GetHoukokuValue(group, QStringLiteral("財団社団"), TypeText, empty).toString().contains(QStringLiteral("財団")))
        return true;
    if (GetHoukokuValue(group, QStringLiteral("医療法人"), TypeText, empty).toString().contains(QStringLiteral("社会")))
        return true;
    return GetHoukokuValue(group, QStringLiteral("医療法人"), TypeText, empty).toString().contains(QStringLiteral("特定"));
}

// A missing entry is stored as "無" and answers false; only the exact text "有" gives true.
bool fnIsKikinAri()
{
    return GetHoukokuValue(QStringLiteral("法人概要"), QStringLiteral("基金"), TypeText, QStringLiteral("無")).toString()
        == QStringLiteral("有");
}

// Letter case is ignored but nothing else: "True" gives true, while "1", an empty text or " TRUE"
// with a leading blank gives false.
bool fnStrToBool(const QString& text)
{
    return text.toUpper() == QStringLiteral("TRUE");
}

bool fnStrToBool2(const QString& text)
{
    return text.toUpper() == QStringLiteral("TRUE");
}

// Writes the two forms that fnStrToBool and fnStrToBool2 read back to the same value.
QString fnBoolToStr(bool value)
{
    return value ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
}
