#include "maintenance/z5SiwakeIO.h"

#include "common/uAccDbError.h"
#include "common/uAccFunction.h"
#include "common/uAccMessage.h"
#include "common/uAccTaxCmp.h"
#include "database/uSitenList.h"
#include "maintenance/z5SiwakeMessages.h"
#include "maintenance/z5SiwakeWrite.h"
#include "platform/core/CrashPoint.h"
#include "platform/core/FileAccess.h"
#include "platform/db/IBDatabase.h"
#include "platform/db/IBError.h"
#include "platform/db/IBServices.h"
#include "platform/db/IBSQL.h"
#include "platform/os/FileOps.h"
#include "platform/text/DelphiFormat.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>

#include <fcntl.h>
#include <unistd.h>

namespace {

// Rows another transaction holds: the engine says "lock conflict" or, for a
// row another user changed meanwhile, "deadlock" / "update conflict".
bool fnIsLockConflict(const EIBError& e)
{
    return e.HasGDSCode(FbErrLockConflict) || e.HasGDSCode(335544336) || e.HasGDSCode(335544451);
}

// Runs one statement that returns nothing (savepoints).
void execPlain(TIBTransaction* tr, const QString& text)
{
    TIBSQL q(tr->DefaultDatabase(), tr);
    q.SQL.SetText(text);
    q.ExecQuery();
    q.Close();
}

QString progressText(int32_t n, const QString& tail)
{
    return QLatin1Char('"') + QString::number(n) + QLatin1Char('"') + tail;
}

// What the system says to creating and writing a small file at `path` now:
// its error number, 0 when that works (the file is removed again).
int probeCreateError(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    // A new file of its own: never through a link standing at the name.
    ::unlink(name.constData());
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return errno;
    int err = 0;
    if (::write(fd, "\xEF\xBB\xBF", 3) != 3 || ::fsync(fd) != 0)
        err = errno != 0 ? errno : ENOSPC;
    ::close(fd);
    ::unlink(name.constData());
    return err;
}

// The settings group of the record of imported journal files: one row a
// file, its code the digest of the file's lines, its text when and what.
const QString ImportedFilesGroup = QStringLiteral("仕訳取込済ファイル");

// Appends the lock line to a file, on a line of its own.
void appendLockLine(TTextIO& io, const QString& path)
{
    bool needBreak = false;
    QFile raw(path);
    if (raw.open(QIODevice::ReadOnly)) {
        if (raw.size() > 0) {
            raw.seek(raw.size() - 1);
            needBreak = raw.read(1) != "\n";
        }
        raw.close();
    }
    TTextHandle lock;
    io.OpenText(lock, path, QStringLiteral("A"));
    if (needBreak)
        lock.File.write(QStringLiteral("\r\n"));
    io.WriteTextLine(lock, SiwakeLockText);
    io.CloseText(lock, QStringLiteral("A"));
}

QString dateText(TDateTime d) { return d.isNull() ? QString() : FormatDateTime(u"yyyy/mm/dd", d); }
QString dateTimeText(TDateTime d) { return d.isNull() ? QString() : FormatDateTime(u"yyyy/mm/dd hh:nn:ss", d); }

} // namespace

TSiwakeTextIO::TSiwakeTextIO()
{
    FWriteBom = true;
    SetImportMap();
}

TSiwakeTextIO::~TSiwakeTextIO() = default;

void TSiwakeTextIO::SetImportMap()
{
    FSWKIMPREC = fnSiwakeImportMap(GassanIO);
}

int32_t TSiwakeTextIO::renumber(QHash<int32_t, int32_t>& map, int32_t oldNo, TSiwakeWrite& writer, int32_t linkKind)
{
    const auto it = map.constFind(oldNo);
    if (it != map.constEnd())
        return it.value();
    writer.TransStart = false;
    // The next free number of the data set, above every number this file
    // already got: the file's entries are in the data set only at the end
    // (the same transaction sees them, but be independent of that).
    int32_t n = linkKind == 0 ? writer.GetNextGroupNumber() : writer.GetNextDenpyouNumber(linkKind);
    for (auto v = map.constBegin(); v != map.constEnd(); ++v)
        if (v.value() >= n)
            n = v.value() + 1;
    map.insert(oldNo, n);
    return n;
}

void TSiwakeTextIO::buildEntry(const QStringList& f, TSiwakeWrite& writer, bool validBranch, bool forCurrentBranch,
                               int32_t bumonKanri, TDateTime& editTime)
{
    const TSWKIMPREC& m = FSWKIMPREC;
    TSWKREC& r = FSWKREC;
    writer.InitSiwakeRec(r, 0, TDateTime());
    r.REC = r.SWKREC = r.SWKNO = r.DELFLG = r.MNUM = 0;
    r.TAISHAKU = 1;
    r.HIZUKE = fnStrToDateAcc(f.at(m.HIZUKE).trimmed());
    // A code or switch of the figures that is no whole number would be read
    // as 0: another tax code, rate, computation or period than the file
    // says. The line is refused instead (an empty field stays 0).
    QString codeError;
    auto figureCode = [&f, &codeError](int index, const QString& title) {
        const QString t = f.at(index).trimmed();
        bool ok = true;
        const int32_t v = t.isEmpty() ? 0 : t.toInt(&ok, 10);
        if (!ok && codeError.isEmpty())
            codeError = SiwakeMsg::CodeNotNumber.arg(title);
        return ok ? v : 0;
    };
    r.KESSAN = figureCode(m.KESSAN, QStringLiteral("決算区分"));
    const int32_t dnum = fnFieldInt(f.at(m.DNUM));
    r.DNUM = (dnum == 0 || !forCurrentBranch) ? 0 : renumber(FDnumMap, dnum, writer, 0);
    r.SNUM = fnFieldInt(f.at(m.SNUM));
    r.SCODE = f.at(m.SCODE);
    // A code the branch list does not know (a date typed in the wrong
    // column, say) is refused with its line; it never reaches the database.
    if (validBranch && r.SCODE != writer.SCODE()) {
        writer.TransStart = false;
        writer.SetSCODE(r.SCODE);
        writer.ExecuteKamokuList(r.SCODE);
    }
    auto side = [&](TSwkBalance& s, int kgroup, int usercode, int hcode, int bcode, int taxcode, bool debit) {
        s = TSwkBalance{};
        s.KGROUP = f.at(kgroup);
        s.KCODE = f.at(usercode).trimmed();
        s.HCODE = f.at(hcode).trimmed();
        if (s.HCODE.isEmpty())
            s.HCODE = QStringLiteral(" ");
        s.BCODE = f.at(bcode).trimmed();
        s.TAXCODE = figureCode(taxcode, debit ? QStringLiteral("借方消費税コード") : QStringLiteral("貸方消費税コード"));
        if (s.TAXCODE == 0) {
            if (writer.FindKamoku(s.KCODE, s.HCODE, s.BCODE)) {
                const TKamokuRec e = writer.KAMOKUREC(writer.KamokuIndex());
                s.KNAME = e.KAMOKU.KNAME;
                s.HNAME = e.HOJO.HNAME;
                s.BNAME = e.BUMON.BNAME;
                if (s.HCODE.trimmed().isEmpty())
                    s.TAXCODE = debit ? e.KAMOKU.TAX_LCODE : e.KAMOKU.TAX_RCODE;
                else
                    s.TAXCODE = debit ? e.HOJO.TAX_LCODE : e.HOJO.TAX_RCODE;
            } else {
                s.TAXCODE = 910;
            }
        }
    };
    side(r.LK, m.L_KGROUP, m.L_USERCODE, m.L_HCODE, m.L_BCODE, m.L_TAXCODE, true);
    side(r.RK, m.R_KGROUP, m.R_USERCODE, m.R_HCODE, m.R_BCODE, m.R_TAXCODE, false);
    TAmountText amount = TAmountText::Ok;
    r.KINGAKU = fnFieldAmount(f.at(m.KINGAKU), amount);
    TAmountText tax = TAmountText::Ok;
    r.ZEIGAKU = fnFieldAmount(f.at(m.ZEIGAKU), tax);
    FAmountError.clear();
    if (amount == TAmountText::Fraction)
        FAmountError = SiwakeMsg::AmountFraction;
    // Text that is no plain decimal number ("892,000") would be read as 0
    // and refused as an empty amount: say what is wrong with it.
    else if (amount == TAmountText::NotNumber)
        FAmountError = SiwakeMsg::AmountNotNumber;
    else if (tax == TAmountText::Fraction)
        FAmountError = SiwakeMsg::TaxFraction;
    else if (amount == TAmountText::TooLarge)
        r.KINGAKU = SiwakeMaxKingaku + Currency::fromInt(1);  // refused as too large by the validation
    // The validation looks at the amount only. A tax that is no number or is
    // negative would be entered as a tax of 0, one beyond the amount's digits
    // as it stands: the line is refused instead.
    else if (tax == TAmountText::NotNumber)
        FAmountError = SiwakeMsg::TaxNotNumber;
    else if (r.ZEIGAKU < Currency())
        FAmountError = SiwakeMsg::TaxNegative;
    else if (tax == TAmountText::TooLarge || r.ZEIGAKU > SiwakeMaxKingaku)
        FAmountError = SiwakeMsg::TaxTooLarge;
    r.ZEIRITUNO = fnFieldInt(f.at(m.ZEIRITUNO));
    r.AUTCALCU = figureCode(m.AUTCALCU, QStringLiteral("税額自動区分"));
    r.TAXCALCU = figureCode(m.TAXCALCU, QStringLiteral("税入力区分"));
    r.OLDRATE = figureCode(m.OLDRATE, QStringLiteral("税率区分"));
    if (FAmountError.isEmpty())
        FAmountError = codeError;
    // A text of the file as the entry takes it: cut and trimmed as the
    // format says; a consolidation's texts as the child holds them (cut only
    // to their columns).
    auto text = [this](const QString& field, int formatLength, int columnLength) {
        return GassanIO ? fnCutChars(fnGassanTextDecode(field), columnLength)
                        : fnTrimBlanks(fnCutChars(fnCleanImportText(field), formatLength));
    };
    r.TEKCODE = 0;
    r.TEKTEXT = text(f.at(m.TEKTEXT), 50, 100);
    r.TORCODE = 0;
    r.TORTEXT = text(f.at(m.TORTEXT), 40, 100);
    r.FUSEN1 = fnFieldInt(f.at(m.FUSEN1));
    r.FUSEN2 = fnFieldInt(f.at(m.FUSEN2));
    r.FUSEN3 = r.FUSEN4 = r.FUSEN5 = 0;
    r.CTIME = TDateTime();
    r.COMMENT = text(f.at(m.COMMENT), 100, 200);
    r.AO_COMMENT = text(f.at(m.AO_COMMENT), 100, 200);
    r.LINKKEY.clear();
    r.LINKKUB = 0;
    r.LINKREC = 0;
    int32_t kub = 0;
    int32_t no = 0;
    if (fnReadLinkNoText(f.at(m.DENPYOU_NO), kub, no)) {
        r.LINKKUB = kub;
        r.LINKREC = forCurrentBranch ? renumber(FLinkMaps[kub - 12], no, writer, kub) : 0;
    }
    if (FFileFormat == 2) {
        r.FUSEN3 = 1;
        const QString snum = f.at(m.SNUM).trimmed();
        if (!snum.isEmpty())
            r.LINKKEY = QStringLiteral("SNO=") + snum + QLatin1Char(',');
        r.LINKKUB = 15;
        r.LINKREC = 0;
        auto dept = [&](TSwkBalance& s) {
            if (bumonKanri == 0) {
                s.BCODE.clear();
            } else if (bumonKanri == 1) {
                if (writer.FindKCODE(s.KCODE)) {
                    const QString g = writer.KAMOKUREC(writer.KamokuIndex()).KAMOKU.GROUPM1;
                    if (g >= QStringLiteral("4000") && g < QStringLiteral("8000") && s.BCODE.trimmed().isEmpty())
                        s.BCODE = QStringLiteral("00");
                    else if (g >= QStringLiteral("8000") && g < QStringLiteral("9000") && !s.BCODE.trimmed().isEmpty())
                        s.BCODE.clear();
                }
            } else if (bumonKanri == 2 && s.BCODE.trimmed().isEmpty()) {
                s.BCODE = QStringLiteral("00");
            }
        };
        dept(r.LK);
        dept(r.RK);
    }
    r.LOCALFLG = r.RESERVE1 = r.RESERVE2 = 0;
    r.RTIME = TDateTime::now();
    r.OPCODE = SystemDef.OPCODE;
    // Normalisation.
    if (r.KESSAN != 1)
        r.KESSAN = 0;
    r.ZEIRITUNO = 0;
    if (r.AUTCALCU != 0)
        r.AUTCALCU = 1;
    if (r.TAXCALCU < 0 || r.TAXCALCU > 2)
        r.TAXCALCU = AccInf.TAXDEFUH;
    if (r.FUSEN1 < 0 || r.FUSEN1 > 3)
        r.FUSEN1 = 0;
    if (r.LK.TAXCODE >= 810 && r.RK.TAXCODE >= 810)
        r.TAXCALCU = 2;
    if (r.OLDRATE < ZeirituKbnLow || r.OLDRATE > ZeirituKbnHigh)
        r.OLDRATE = 0;
    r.LK.ZEIRITUKBN = r.OLDRATE;
    r.RK.ZEIRITUKBN = r.OLDRATE;
    if (GassanIO) {
        editTime = fnStrToDateTimeAcc(f.at(m.EDITDATE).trimmed());
        if (editTime.isNull())
            editTime = TDateTime::now();
        // Names are cut to their columns, as the descriptions are.
        auto name = [](const QString& field) { return fnCutChars(fnGassanTextDecode(field), 40); };
        r.LK.KNAME = name(f.at(m.L_KNAME));
        r.LK.HNAME = name(f.at(m.L_HNAME));
        r.LK.BNAME = name(f.at(m.L_BNAME));
        r.LK.SIKIN = fnFieldInt(f.at(m.L_SIKIN));
        r.RK.KNAME = name(f.at(m.R_KNAME));
        r.RK.HNAME = name(f.at(m.R_HNAME));
        r.RK.BNAME = name(f.at(m.R_BNAME));
        r.RK.SIKIN = fnFieldInt(f.at(m.R_SIKIN));
        r.SYOUNIN_OPCODE = 0;
        r.SYOUNIN_OPNAME.clear();
        r.SYOUNIN_HIZUKE = TDateTime();
        if (!f.at(m.SYOUNIN_HIZUKE).isEmpty()) {
            r.SYOUNIN_OPCODE = fnFieldInt(f.at(m.SYOUNIN_OPCODE));
            r.SYOUNIN_OPNAME = name(f.at(m.SYOUNIN_OPNAME));
            r.SYOUNIN_HIZUKE = fnStrToDateTimeAcc(f.at(m.SYOUNIN_HIZUKE).trimmed());
            if (r.SYOUNIN_HIZUKE.isNull())
                r.SYOUNIN_HIZUKE = TDateTime::now();
        }
        if (r.TEKTEXT.startsWith(QStringLiteral("一括税抜")) || r.TEKTEXT == QStringLiteral("消費税振替")) {
            r.LINKKUB = 9;
            r.FUSEN5 = 9;
        }
    }
}

// The state one import run shares between its steps.
struct TSiwakeTextIO::TImportRun {
    const QString& Path;
    const QString& Separator;
    QString LogMode;
    TIBTransaction* Tr;
    platform::OwnTransaction& Own;
    bool Started;  // the run started the transaction (else it works after a save point)
    TTextHandle File{};
    TTextHandle Log{};
    bool LogOpen = false;
    int LineNo = 0;
    QString Line{};
    // The entries written: added to the totals and, for a file the data set
    // records, named as the file's, once, after the last line.
    std::vector<int32_t> Entries{};
};

// Refuses a file of the wrong encoding, a locked one, or one of another data set.
bool TSiwakeTextIO::importFileAccepted(const QString& _Path, const QString& _Separator,
                                       platform::TextEncoding& encoding)
{
    QString encodingError;
    if (!CheckFileEncoding(_Path, encoding, encodingError)) {
        FFileError = encodingError;
        return false;
    }
    FLocked = IsLockedFile(_Path, _Separator);
    if (WriteLock && FLocked)
        return false;
    FShougouOK = IsShougouMatch(_Path, _Separator);
    if (!FShougouOK)
        return false;
    return true;
}

// The digest of what the import reads of a file: its lines as read, without
// comments, blank lines and lock lines, so that the lock line a run appends
// (or a line break before it) leaves the digest as it was.
QString TSiwakeTextIO::importDigest(const QString& _Path, platform::TextEncoding encoding)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    TTextHandle file;
    file.File.assign(_Path, encoding);
    file.File.reset();
    QString raw;
    while (ReadTextLine(file, raw)) {
        const QString line = fnTrimControl(raw);
        if (line.isEmpty() || line == SiwakeLockText)
            continue;
        hash.addData(line.toUtf8());
        hash.addData(QByteArrayView("\n"));
    }
    file.File.close();
    return QString::fromLatin1(hash.result().toHex());
}

// Whether the data set holds entries of a file with this digest: since when,
// and how many of them are in the books (not deleted). A file whose entries
// were all deleted is no longer held; a deleted entry restored counts again.
// A file recorded without its entries named (remaining -1) is held whole.
bool TSiwakeTextIO::importedBefore(const QString& digest, QString& when, int32_t& remaining)
{
    platform::OwnTransaction own(*FIBTransaction, platform::TransactionEnd::Commit);
    TIBSQL q(FIBTransaction->DefaultDatabase(), FIBTransaction);
    q.SQL.SetText(QStringLiteral(
        "SELECT A.ATEXT,\n"
        "  (SELECT COUNT(*) FROM SIWAKE_TORIKOMI T WHERE T.FILEKEY=A.ACODE),\n"
        "  (SELECT COUNT(*) FROM SIWAKE_TORIKOMI T JOIN SIWAKE S ON (S.SWKREC=T.SWKREC)\n"
        "   WHERE T.FILEKEY=A.ACODE AND S.TAISHAKU=1 AND S.DELFLG=0)\n"
        "FROM ACCREG A WHERE A.AGROUP=:AGROUP AND A.ACODE=:ACODE"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(ImportedFilesGroup);
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(digest);
    q.ExecQuery();
    bool found = !q.Eof();
    if (found) {
        when = q.Fields(0).AsString().section(QLatin1Char('\t'), 0, 0);
        remaining = q.Fields(1).AsInteger() == 0 ? -1 : q.Fields(2).AsInteger();
        found = remaining != 0;
    }
    q.Close();
    own.Commit();
    return found;
}

void TSiwakeTextIO::ForgetImportsOfDeletedEntries(TIBTransaction* tr)
{
    TIBSQL q(tr->DefaultDatabase(), tr);
    // First the files whose every named entry is gone (their links tell),
    // then the links themselves, then what is left when no entry is.
    const QString statements[] = {
        QStringLiteral("DELETE FROM ACCREG A WHERE A.AGROUP=:AGROUP\n"
                       "AND EXISTS (SELECT 1 FROM SIWAKE_TORIKOMI T WHERE T.FILEKEY=A.ACODE)\n"
                       "AND NOT EXISTS (SELECT 1 FROM SIWAKE_TORIKOMI T JOIN SIWAKE S ON (S.SWKREC=T.SWKREC)\n"
                       "                WHERE T.FILEKEY=A.ACODE)"),
        QStringLiteral("DELETE FROM SIWAKE_TORIKOMI T\n"
                       "WHERE NOT EXISTS (SELECT 1 FROM SIWAKE S WHERE S.SWKREC=T.SWKREC)"),
        QStringLiteral("DELETE FROM ACCREG A WHERE A.AGROUP=:AGROUP\n"
                       "AND NOT EXISTS (SELECT 1 FROM SIWAKE)"),
    };
    for (const QString& text : statements) {
        q.Close();
        q.SQL.SetText(text);
        if (text.contains(QLatin1String(":AGROUP")))
            q.ParamByName(QStringLiteral("AGROUP")).SetAsString(ImportedFilesGroup);
        q.ExecQuery();
        q.Close();
    }
}

// Refuses a file whose entries are in the data set although it lacks its
// lock line, and gives it the line now. False when the file was not imported.
bool TSiwakeTextIO::importRefuseImported(const QString& _Path, const QString& digest)
{
    QString when;
    int32_t remaining = 0;
    if (!importedBefore(digest, when, remaining))
        return false;
    FLocked = true;
    FFileError = remaining < 0 ? SiwakeMsg::ImportedBefore.arg(when) : SiwakeMsg::ImportedBeforeRemaining.arg(when).arg(remaining);
    try {
        appendLockLine(*this, _Path);
        FFileError += QLatin1Char('\r') + SiwakeMsg::ImportedBeforeMarked;
    } catch (const std::exception& e) {
        qWarning("journal import: lock line not written to %s: %s", qPrintable(_Path), e.what());
    }
    return true;
}

// Records the file as imported, in the transaction of its entries: a run
// killed after the commit and before the lock line still knows the file.
void TSiwakeTextIO::importRecord(TImportRun& run)
{
    if (FFileDigest.isEmpty() || FOKCount == 0)
        return;
    importPutFileEntries(run);
    TIBSQL q(run.Tr->DefaultDatabase(), run.Tr);
    q.SQL.SetText(QStringLiteral("UPDATE OR INSERT INTO ACCREG (AGROUP, ACODE, ATYPE, ATEXT)\n"
                                 "VALUES (:AGROUP, :ACODE, '文字', :ATEXT) MATCHING (AGROUP, ACODE)"));
    q.ParamByName(QStringLiteral("AGROUP")).SetAsString(ImportedFilesGroup);
    q.ParamByName(QStringLiteral("ACODE")).SetAsString(FFileDigest);
    const QString text = dateTimeText(TDateTime::now()) + QLatin1Char('\t') + QString::number(FOKCount) +
                         QLatin1Char('\t') + QDir::toNativeSeparators(QFileInfo(run.Path).absoluteFilePath());
    q.ParamByName(QStringLiteral("ATEXT")).SetAsString(text.left(4000));
    q.ExecQuery();
    q.Close();
}

// Sets the log path and clears the counts and number maps; returns the log's open mode.
QString TSiwakeTextIO::importStart(const QString& _Path)
{
    const QFileInfo info(_Path);
    FCurrentDir = QDir::cleanPath(info.absolutePath());
    // Empty when the log's name is a link leading out of the folder.
    FLogTxtPath = platform::fileops::pathInside(
        FCurrentDir, QFileInfo(fnImportLogPath(FCurrentDir, TDateTime::today())).fileName());
    const QString logMode = QFileInfo::exists(FLogTxtPath) ? QStringLiteral("A") : QStringLiteral("W");
    FOKCount = 0;
    FErrCount = 0;
    FSkipCount = 0;
    SetImportMap();
    FDnumMap.clear();
    for (auto& map : FLinkMaps)
        map.clear();
    return logMode;
}

// Undoes the run's work: its own transaction, or the caller's back to the save point.
// Nothing of the run stays either way; a connection lost on the way (which the
// engine's client does not report from a rollback) is raised, so that it is
// told and not taken for a refused file the user can simply import again.
void TSiwakeTextIO::importUndo(TImportRun& run)
{
    if (run.Started) {
        TIBDatabase* db = run.Tr->DefaultDatabase();
        run.Own.Rollback();
        if (db && db->Connected() && !db->TestConnected())
            throw EIBError(QStringLiteral("the server did not answer after the import was rolled back"), 0,
                           platform::fbcode::NetworkError, QStringLiteral("TSiwakeTextIO.importUndo"), QString(),
                           {platform::fbcode::NetworkError});
    } else if (run.Tr->Active())
        execPlain(run.Tr, QStringLiteral("ROLLBACK TO SAVEPOINT SIWAKE_IMPORT"));
}

// Writes one line of the import log, when it is kept.
void TSiwakeTextIO::importWriteLog(TImportRun& run, QChar kind, int32_t number, const QString& reason)
{
    if (FLogTxtWrite && run.LogOpen)
        WriteTextLine(run.Log, fnImportLogLine(TDateTime::now(), run.Path, run.LineNo, kind, number, reason));
}

// Records a refused line in the log list, the log file and the rejected lines.
void TSiwakeTextIO::importReject(TImportRun& run, QChar kind, int32_t number, const QString& reason,
                                 bool fieldCount)
{
    importLogLine(run, kind, number, reason, fieldCount);
    FRejected.push_back({run.LineNo, kind, number, reason, run.Line});
    ++FErrCount;
}

// Records a line left out of the import (another branch's) in the log list and the log file.
void TSiwakeTextIO::importSkip(TImportRun& run, QChar kind, int32_t number, const QString& reason)
{
    importLogLine(run, kind, number, reason, false);
    ++FSkipCount;
}

// The log-list lines and the log-file line of one line the import did not take.
void TSiwakeTextIO::importLogLine(TImportRun& run, QChar kind, int32_t number, const QString& reason,
                                  bool fieldCount)
{
    if (FLogFormatType == 1) {
        if (fieldCount)
            FLogList.append(QStringLiteral("(ファイル形式) ") + reason);
        else
            FLogList.append(QStringLiteral("(日付:%1 科目:%2/%3 摘要:%4 金額:%5) %6")
                                .arg(dateText(FSWKREC.HIZUKE), FSWKREC.LK.KCODE, FSWKREC.RK.KCODE,
                                     FSWKREC.TEKTEXT, FSWKREC.KINGAKU.toString(), reason));
    } else {
        FLogList.append(QStringLiteral("// ") + reason);
        FLogList.append(run.Line);
    }
    importWriteLog(run, kind, number, reason);
}

// Sets the writer up in the run's transaction and reads the lists its validation uses.
void TSiwakeTextIO::importPrepareWriter(TSiwakeWrite& writer, TIBTransaction* tr)
{
    writer.WriteType = wtKousin;
    writer.SetIBTransaction(tr);
    // Everything runs in the one transaction: the lists are read in it
    // and nothing is committed before the end.
    writer.TransStart = false;
    writer.SetSCODE(SystemDef.OPSCODE);
    writer.ExecuteKamokuList(SystemDef.OPSCODE);
    writer.TransStart = false;
    writer.ExecuteKobetuGenkaList();
    TSiwakeTestItem items;
    TSiwakeWrite::InitSiwakeTestItem(items);
    if (GassanIO) {
        items.Kamoku = false;
        items.Syounin = false;
        // The child's texts are taken as the child holds them.
        items.Tekiyo = false;
        writer.SiwakeTestItem = items;
    }
    // The run's entries are added to the totals at once before the commit,
    // where the data set keeps the procedures for it.
    writer.TotalsLater = writer.TotalsLaterKept();
    // A consolidation's entries keep the child's edit time, written with them.
    writer.KeepEditTime = GassanIO && writer.TotalsLater;
}

// Reads the file to its end (or until the user cancels), entering or refusing each line.
void TSiwakeTextIO::importLines(TImportRun& run, TSiwakeWrite& writer, TSitenList& branches)
{
    // Setting a statement's text unprepares it: each update has a statement
    // of its own, prepared once for the whole file.
    TIBSQL approval(run.Tr->DefaultDatabase(), run.Tr);
    TEntrySql upd;
    if (GassanIO) {
        // The edit time goes in with the entry where the writer can take it.
        TIBSQL* editTime = nullptr;
        if (!writer.KeepEditTime) {
            editTime = FIBSQL_Siwake2.get();
            editTime->Close();
            editTime->SQL.SetText(QStringLiteral("UPDATE SIWAKE SET\nRTIME=:RTIME\nWHERE SWKREC=:SWKREC"));
            editTime->Prepare();
        }
        // The link row of an entry just written carries no approval; most
        // entries have none either, and their link row is left unwritten.
        approval.SQL.SetText(QStringLiteral(
            "UPDATE SIWAKE2 SET\nSHONIN_OPCODE=:SHONIN_OPCODE,SHONIN_NAME=:SHONIN_NAME,"
            "SHONIN_HIZUKE=:SHONIN_HIZUKE\nWHERE SWKREC=:SWKREC AND (SHONIN_OPCODE<>:SHONIN_OPCODE"
            " OR SHONIN_NAME IS DISTINCT FROM :SHONIN_NAME OR SHONIN_HIZUKE IS DISTINCT FROM :SHONIN_HIZUKE)"));
        approval.Prepare();
        upd = TEntrySql{editTime, &approval};
    }
    // The name line is trimmed as every line is: a data set whose name begins
    // or ends with a blank writes it so (the export) and knows it again.
    const QString shougou = fnTrimControl(AccInf.SHOUGOU);
    QString raw;
    while (ReadTextLine(run.File, raw)) {
        if (Cancelled()) {
            FCancelled = true;
            break;
        }
        run.Line = fnTrimControl(raw);
        if (run.Line.isEmpty() || run.Line == SiwakeLockText || run.Line == shougou)
            continue;
        ++run.LineNo;
        // Cut from the line as read, so that empty first or last fields
        // (an entry without a date or an edit time) keep their places.
        const QStringList fields = fnSplitImportLine(raw, run.Separator, FSWKIMPREC.ITEMCOUNT);
        if (fields.size() != FSWKIMPREC.ITEMCOUNT) {
            FSWKREC = TSWKREC{};
            importReject(run, u'W', 1,
                         fields.size() > FSWKIMPREC.ITEMCOUNT ? SiwakeMsg::TooManyFields : SiwakeMsg::TooFewFields,
                         true);
            continue;
        }
        importEntry(run, fields, writer, branches, upd);
        const int32_t handled = FOKCount + FErrCount + FSkipCount;
        if (handled == 1 || handled % 50 == 0)
            SetMessageText(progressText(handled, SiwakeMsg::ImportProgress));
    }
}

// Builds the entry of one line and enters it, or refuses it for its branch or its validation.
void TSiwakeTextIO::importEntry(TImportRun& run, const QStringList& fields, TSiwakeWrite& writer,
                                TSitenList& branches, const TEntrySql& upd)
{
    QString scode = fields.at(FSWKIMPREC.SCODE);
    if (scode.isEmpty())
        scode = QStringLiteral(" ");
    const bool validBranch = branches.GetListIndex(scode, 2) >= 0;
    const int32_t bumonKanri = branches.GetBumonKanri(scode, 2);
    const bool current = HokaSitenGet || fields.at(FSWKIMPREC.SCODE) == FSCODE;
    TDateTime editTime;
    buildEntry(fields, writer, validBranch, current && validBranch, bumonKanri, editTime);
    writer.TransStart = false;
    if (!validBranch) {
        importReject(run, u'W', 3, SiwakeMsg::UnknownBranch, false);
    } else if (!current) {
        // The normal filter of a file of several branches: the line is
        // logged and left out, the rest of the file is imported.
        importSkip(run, u'W', 2, SiwakeMsg::OtherBranch);
    } else if (!FAmountError.isEmpty()) {
        importReject(run, u'E', 31, FAmountError, false);
    } else {
        int32_t errNo = 0;
        QString errMsg;
        if (importPut(writer, upd, editTime, errNo, errMsg)) {
            ++FOKCount;
            run.Entries.push_back(FSWKREC.SWKREC);
        }
        else
            importReject(run, u'E', errNo, errMsg, false);
    }
}

// Validates the built entry and writes it; false (with the validation's number and text) when refused.
bool TSiwakeTextIO::importPut(TSiwakeWrite& writer, const TEntrySql& upd, TDateTime editTime,
                              int32_t& errNo, QString& errMsg)
{
    bool accepted = false;
    if (GassanIO && !importGassanCodesKnown(writer, errNo, errMsg))
        return false;
    if (writer.TestSiwake(FSWKREC, errNo, errMsg)) {
        fnCalcSwkTax(FSWKREC);
        // A tax typed by hand as large as the amount, or larger, would make
        // the net amount zero or negative (or the tax of an amount typed
        // apart from it all of it and more): refused, never taken as typed.
        for (const TSwkBalance* s : {&FSWKREC.LK, &FSWKREC.RK}) {
            if (s->ZEI > Currency() && s->ZEI >= FSWKREC.KINGAKU) {
                errNo = 31;
                errMsg = SiwakeMsg::TaxNotBelowAmount;
                return false;
            }
        }
        if (FSWKREC.LK.RIT.isZero() && FSWKREC.RK.RIT.isZero())
            FSWKREC.TAXCALCU = 2;
        writer.IsYuukoKobetuGenkaSiwake(FSWKREC);
        if (writer.KeepEditTime)
            FSWKREC.RTIME = editTime;
        accepted = writer.PutSiwake(FSWKREC) > 0;
        if (accepted && GassanIO)
            importPutGassanTimes(upd, editTime);
        platform::crashPoint("journal.entry-written");
    }
    return accepted;
}

// Consolidation: the validation leaves accounts to the consolidation's own
// checks, but a line of the transfer file still has to name codes the
// parent can hold and an account, sub-account and department its branch
// keeps (a row of its balance table), as the ordinary import's validation
// asks: else the database would refuse the write, or the entry would leave
// period totals no account row of the parent shows. Refused like the
// ordinary import refuses them.
bool TSiwakeTextIO::importGassanCodesKnown(TSiwakeWrite& writer, int32_t& errNo, QString& errMsg)
{
    constexpr int CodeWidth = 10;  // the code columns of the journal
    for (const bool debit : {true, false}) {
        const TSwkBalance& s = debit ? FSWKREC.LK : FSWKREC.RK;
        const bool known = s.KGROUP.size() <= CodeWidth && s.KCODE.size() <= CodeWidth &&
                           s.HCODE.size() <= CodeWidth && s.BCODE.size() <= CodeWidth &&
                           writer.GetKamokuRec(FSWKREC.SCODE, s.BCODE, s.KCODE, s.HCODE);
        if (!known) {
            errNo = debit ? 11 : 21;
            errMsg = writer.ErrorMessage(errNo, 0);
            return false;
        }
    }
    return true;
}

// Names the run's entries as the file's (its record in the data set), in the
// transaction of the entries. One statement for the file: the entries this
// transaction wrote between the run's first and last entry number, which are
// the run's own (numbers from the sequence, and nobody else's rows carry this
// transaction). Should the count disagree with the entries written, each is
// named on its own.
void TSiwakeTextIO::importPutFileEntries(TImportRun& run)
{
    if (run.Entries.empty())
        return;
    const auto [first, last] = std::minmax_element(run.Entries.begin(), run.Entries.end());
    TIBSQL q(run.Tr->DefaultDatabase(), run.Tr);
    // A link a deleted entry of the same number left behind gives way.
    q.SQL.SetText(QStringLiteral("DELETE FROM SIWAKE_TORIKOMI T\n"
                                 "WHERE T.SWKREC BETWEEN :FIRST AND :LAST AND EXISTS (SELECT 1 FROM SIWAKE S\n"
                                 "  WHERE S.SWKREC=T.SWKREC AND S.TAISHAKU=1 AND S.RDB$RECORD_VERSION=CURRENT_TRANSACTION)"));
    q.ParamByName(QStringLiteral("FIRST")).SetAsInteger(*first);
    q.ParamByName(QStringLiteral("LAST")).SetAsInteger(*last);
    q.ExecQuery();
    q.Close();
    q.SQL.SetText(QStringLiteral("INSERT INTO SIWAKE_TORIKOMI (SWKREC, FILEKEY)\n"
                                 "SELECT S.SWKREC, CAST(:FILEKEY AS VARCHAR(64)) FROM SIWAKE S\n"
                                 "WHERE S.SWKREC BETWEEN :FIRST AND :LAST AND S.TAISHAKU=1\n"
                                 "AND S.RDB$RECORD_VERSION=CURRENT_TRANSACTION"));
    q.ParamByName(QStringLiteral("FILEKEY")).SetAsString(FFileDigest);
    q.ParamByName(QStringLiteral("FIRST")).SetAsInteger(*first);
    q.ParamByName(QStringLiteral("LAST")).SetAsInteger(*last);
    q.ExecQuery();
    const auto named = static_cast<size_t>(q.RowsAffected());
    q.Close();
    if (named == run.Entries.size())
        return;
    q.SQL.SetText(QStringLiteral("DELETE FROM SIWAKE_TORIKOMI WHERE FILEKEY=:FILEKEY AND SWKREC BETWEEN :FIRST AND :LAST"));
    q.ParamByName(QStringLiteral("FILEKEY")).SetAsString(FFileDigest);
    q.ParamByName(QStringLiteral("FIRST")).SetAsInteger(*first);
    q.ParamByName(QStringLiteral("LAST")).SetAsInteger(*last);
    q.ExecQuery();
    q.Close();
    q.SQL.SetText(QStringLiteral("UPDATE OR INSERT INTO SIWAKE_TORIKOMI (SWKREC, FILEKEY)\n"
                                 "VALUES (:SWKREC, :FILEKEY) MATCHING (SWKREC)"));
    for (const int32_t swkrec : run.Entries) {
        q.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(swkrec);
        q.ParamByName(QStringLiteral("FILEKEY")).SetAsString(FFileDigest);
        q.ExecQuery();
        q.Close();
    }
}

// Consolidation: gives the entry just written the edit time and the approval of the file.
void TSiwakeTextIO::importPutGassanTimes(const TEntrySql& upd, TDateTime editTime)
{
    FSWKREC.RTIME = editTime;
    if (upd.EditTime) {
        TIBSQL& times = *upd.EditTime;
        times.ParamByName(QStringLiteral("RTIME")).SetAsDateTime(editTime);
        times.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(FSWKREC.SWKREC);
        times.ExecQuery();
        times.Close();
    }
    TIBSQL& approval = *upd.Approval;
    approval.ParamByName(QStringLiteral("SHONIN_OPCODE")).SetAsInteger(FSWKREC.SYOUNIN_OPCODE);
    approval.ParamByName(QStringLiteral("SHONIN_NAME")).SetAsString(FSWKREC.SYOUNIN_OPNAME);
    if (FSWKREC.SYOUNIN_HIZUKE.isNull())
        approval.ParamByName(QStringLiteral("SHONIN_HIZUKE")).SetIsNull(true);
    else
        approval.ParamByName(QStringLiteral("SHONIN_HIZUKE")).SetAsDateTime(FSWKREC.SYOUNIN_HIZUKE);
    approval.ParamByName(QStringLiteral("SWKREC")).SetAsInteger(FSWKREC.SWKREC);
    approval.ExecQuery();
    approval.Close();
}

// Takes back everything of a run that was cancelled or refused a line; false when cancelled.
bool TSiwakeTextIO::importDiscard(TImportRun& run)
{
    // Nothing of this file stays: the user corrects it and imports it
    // again, and no line can ever be entered twice.
    importUndo(run);
    FOKCount = 0;
    FFileError = FCancelled ? SiwakeMsg::ImportCancelled : SiwakeMsg::ImportRolledBack;
    if (run.LogOpen)
        CloseText(run.Log, run.LogMode);
    return !FCancelled;
}

// Marks the file and commits the entries (or releases the save point in the caller's transaction).
void TSiwakeTextIO::importCommit(TImportRun& run)
{
    // The mark follows the commit: a file never says "already imported"
    // while its entries are not in the data set. The file is opened for
    // the mark before the commit, so that a file that cannot take the mark
    // (read-only, say) is refused with nothing imported; only writing the
    // one line is left for after the commit.
    const bool mark = FOKCount + FErrCount + FSkipCount > 0 && !FLocked;
    // The import log is complete before the commit too: a log that cannot be
    // written (a full disk) fails the run with nothing entered, rather than
    // an error after the commit that claims nothing was entered.
    if (run.LogOpen) {
        run.LogOpen = false;
        CloseText(run.Log, run.LogMode);
    }
    importRecord(run);
    // The file must take the mark: opened for appending before the commit.
    if (mark) {
        TTextHandle probe;
        OpenText(probe, run.Path, QStringLiteral("A"));
        CloseText(probe, QStringLiteral("A"));
    }
    platform::crashPoint("journal.before-commit");
    if (run.Started)
        run.Own.Commit();
    else
        execPlain(run.Tr, QStringLiteral("RELEASE SAVEPOINT SIWAKE_IMPORT"));
    platform::crashPoint("journal.after-commit");
    if (mark) {
        try {
            // The lock line is never glued to a last line without a break.
            appendLockLine(*this, run.Path);
            platform::crashPoint("journal.marked");
        } catch (const std::exception& e) {
            // The entries are in: say so, and that the file lacks its mark
            // (the data set's record still refuses a second import).
            qWarning("journal import: entries committed, lock line not written to %s: %s",
                     qPrintable(run.Path), e.what());
            FFileError = SiwakeMsg::MarkFailed;
        }
    }
}

// After an error: undoes the run and logs the reason, which also becomes FileError.
void TSiwakeTextIO::importFailed(TImportRun& run, const std::exception& e)
{
    try {
        importUndo(run);
    } catch (...) {
    }
    FOKCount = 0;
    QString reason;
    if (const auto* ib = dynamic_cast<const EIBError*>(&e))
        reason = SiwakeMsg::IBException + QStringLiteral("Code=%1 %2").arg(ib->IBErrorCode()).arg(ib->Message());
    else
        reason = SiwakeMsg::Exception + fnUserErrorText(e); // the error's own text goes to the log
    if (FLogFormatType == 1) {
        FLogList.append(QStringLiteral("(日付:%1 科目:%2/%3 摘要:%4 金額:%5) %6")
                            .arg(dateText(FSWKREC.HIZUKE), FSWKREC.LK.KCODE, FSWKREC.RK.KCODE, FSWKREC.TEKTEXT,
                                 FSWKREC.KINGAKU.toString(), reason));
    } else {
        FLogList.append(QStringLiteral("// ") + reason);
        FLogList.append(run.Line);
    }
    try {
        importWriteLog(run, u'E', 0, reason);
        if (run.LogOpen)
            CloseText(run.Log, run.LogMode);
    } catch (...) {
    }
    FFileError = reason;
}

bool TSiwakeTextIO::fnSiwakeInput(const QString& _Path, const QString& _Separator)
{
    SetMessageText(QString());
    FFileError.clear();
    FCancelled = false;
    FRejected.clear();
    FLocked = false;
    FShougouOK = false;

    platform::TextEncoding encoding = platform::TextEncoding::Utf8;
    if (!importFileAccepted(_Path, _Separator, encoding))
        return false;
    // A consolidation's transfer file is made anew for every run and its
    // parent cleared before: only the user's files are recorded.
    FFileDigest = GassanIO ? QString() : importDigest(_Path, encoding);
    if (WriteLock && !FFileDigest.isEmpty() && importRefuseImported(_Path, FFileDigest))
        return false;

    if (!FIBTransaction->Active())
        importClearCutOffRuns();
    platform::crashPoint("journal.before-transaction");

    // Another user saving an entry holds the rows of the totals it adds to
    // until its commit: the import then starts again from its first line
    // after a pause (doubled each time), as the entry writer retries its
    // write, and refuses in words with nothing entered when the rows stay
    // held. What an attempt logged is taken back with it.
    const qsizetype logListSize = FLogList.size();
    // The log is written (appended, or cut back after a conflict) only in
    // the file's own folder: a log of today's name that is a link leading
    // out of it is refused before anything is read.
    if (FLogTxtWrite) {
        importStart(_Path);
        if (FLogTxtPath.isEmpty()) {
            FFileError = SiwakeMsg::LogOutside.arg(QDir::toNativeSeparators(fnImportLogPath(FCurrentDir, TDateTime::today())));
            return false;
        }
    }
    for (int attempt = 0;; ++attempt) {
        const QString logMode = importStart(_Path);
        const QFileInfo logInfo(FLogTxtPath);
        const qint64 logSize = FLogTxtWrite && logInfo.exists() ? logInfo.size() : -1;
        FRejected.clear();
        const TImportOutcome outcome = importAttempt(_Path, _Separator, encoding, logMode);
        if (outcome == TImportOutcome::Read)
            return true;
        if (outcome == TImportOutcome::Refused)
            return false;
        // A lock conflict: nothing of the attempt stays.
        while (FLogList.size() > logListSize)
            FLogList.removeLast();
        if (FLogTxtWrite) {
            if (logSize < 0)
                QFile::remove(FLogTxtPath);
            else
                QFile::resize(FLogTxtPath, logSize);
        }
        FOKCount = 0;
        FErrCount = 0;
        FSkipCount = 0;
        FRejected.clear();
        if (attempt >= LockRetryCount || !importWaitForLock(LockRetryWaitMs << attempt)) {
            if (FCancelled) {
                FFileError = SiwakeMsg::ImportCancelled;
                return false;
            }
            FFileError = SiwakeMsg::ImportLockConflict;
            return false;
        }
    }
}

// A run cut off by a killed program (or a lost connection, or a rollback
// too large to undo) leaves what it wrote in the data set as record versions
// of a transaction that never committed, and a killed embedded engine can
// leave index entries whose rows never reached the disk. The engine does not
// clear either on its own before it meets them: an import of the same file
// then walks them again for every line (the day-number look-ups, the totals)
// and takes several times as long. While the engine's oldest transaction
// that did not commit lags behind its oldest active one, such a run is in
// the data set: the import first has the engine sweep the data set, which
// removes the dead versions and lets the oldest transaction move on (so
// this happens once), then builds the indexes of the tables an import
// writes again, each in a transaction of its own. The indexes that no
// constraint needs are switched off for the sweep: removing a dead row's key
// from an index of many equal keys (a date, an account) is what the sweep
// spends its time on, twenty times the rest, and the indexes are built anew
// afterwards anyway. An index a cut-off clearing left switched off is
// switched on by the next open of the data set (fnRestoreSchemaIndexes) or
// the next import. Each step may be refused (a server that
// does not grant the sweep, a table another user holds open): the import
// then goes on as before, slower but with the same result.
void TSiwakeTextIO::importClearCutOffRuns()
{
    TIBDatabase* db = FIBTransaction->DefaultDatabase();
    struct Index {
        QString name;
        bool active;
        bool constraint;
    };
    // The data set's header keeps the marks the last transaction started
    // there left: after a killed run, until a transaction starts again, its
    // own transaction still stands as the oldest active one. A transaction
    // started here first has the engine find the run dead and move the marks.
    TIBDatabase::TransactionMarks marks;
    QList<Index> indexes;
    {
        TIBTransaction tr(db);
        platform::OwnTransaction own(tr, platform::TransactionEnd::Commit, platform::TransactionAccess::ReadOnly);
        marks = db->GetTransactionMarks();
        TIBSQL q(db, &tr);
        q.SQL.SetText(QStringLiteral(
            "SELECT TRIM(I.RDB$INDEX_NAME), COALESCE(I.RDB$INDEX_INACTIVE, 0),\n"
            "(SELECT COUNT(*) FROM RDB$RELATION_CONSTRAINTS C WHERE C.RDB$INDEX_NAME = I.RDB$INDEX_NAME)\n"
            "FROM RDB$INDICES I\n"
            "WHERE I.RDB$RELATION_NAME IN ('SIWAKE', 'SIWAKE2', 'KAMOKU_MS', 'KAMOKU_TAX', 'SIWAKE_TORIKOMI')\n"
            "AND COALESCE(I.RDB$SYSTEM_FLAG, 0) = 0\n"
            "ORDER BY I.RDB$INDEX_NAME"));
        for (q.ExecQuery(); !q.Eof(); q.Next())
            indexes.append({q.Fields(0).AsString(), q.Fields(1).AsInteger() == 0, q.Fields(2).AsInteger() > 0});
        q.Close();
        own.Commit();
    }
    // One ALTER INDEX in a transaction of its own. Another user's statements
    // on the table keep the index in use: then it is refused at once instead
    // of waiting for them.
    const auto alterIndex = [&](const Index& index, bool active) {
        try {
            TIBTransaction tr(db);
            tr.Params = QStringList{QStringLiteral("read_committed"), QStringLiteral("rec_version"),
                                    QStringLiteral("nowait")};
            platform::OwnTransaction own(tr);
            execPlain(&tr, QStringLiteral("ALTER INDEX \"%1\" %2")
                               .arg(index.name, active ? QStringLiteral("ACTIVE") : QStringLiteral("INACTIVE")));
            own.Commit();
            return true;
        } catch (const std::exception& e) {
            qWarning("journal import: index %s not switched %s before the import: %s", qPrintable(index.name),
                     active ? "on" : "off", e.what());
            return false;
        }
    };
    // With nothing left of a run that did not commit, the oldest transaction
    // of interest is the one just before the oldest active one.
    const bool cutOffRun = marks.OldestActive - marks.OldestInteresting > 1;
    const bool leftOff = std::any_of(indexes.cbegin(), indexes.cend(), [](const Index& i) { return !i.active; });
    if (!cutOffRun && !leftOff)
        return;
    SetMessageText(SiwakeMsg::ClearingCutOffRun);
    if (cutOffRun) {
        for (Index& index : indexes) {
            if (index.active && !index.constraint && alterIndex(index, false))
                index.active = false;
        }
        platform::crashPoint("journal.clearing-indexes-off");
        try {
            QString database;
            const platform::ServiceConnection conn = platform::ServiceConnectionOf(db->DatabaseName, db->Params, database);
            platform::SweepDatabase(conn, database);
        } catch (const std::exception& e) {
            qWarning("journal import: the data set could not be swept before the import: %s", e.what());
        }
        platform::crashPoint("journal.clearing-swept");
    }
    // Switching an index on builds it from the rows: the ones switched off
    // always, the others after a cut-off run unless the user cancelled.
    for (const Index& index : indexes) {
        if (index.active && (!cutOffRun || Cancelled()))
            continue;
        alterIndex(index, true);
    }
}

// Waits before an import starts again; false when the user cancelled meanwhile.
bool TSiwakeTextIO::importWaitForLock(int milliseconds)
{
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < milliseconds) {
        if (Cancelled()) {
            FCancelled = true;
            return false;
        }
        QThread::msleep(static_cast<unsigned long>(std::clamp<qint64>(milliseconds - waited.elapsed(), 1, 50)));
    }
    return true;
}

// One reading of the file into the data set, all or nothing.
TSiwakeTextIO::TImportOutcome TSiwakeTextIO::importAttempt(const QString& _Path, const QString& _Separator,
                                                           platform::TextEncoding encoding, const QString& logMode)
{
    // A caller's transaction is joined under a save point, so that a failed
    // import undoes only its own part of the caller's work.
    TIBTransaction* tr = FIBTransaction;
    platform::OwnTransaction own(*tr);
    const bool started = own.Started();
    if (!started)
        execPlain(tr, QStringLiteral("SAVEPOINT SIWAKE_IMPORT"));
    TImportRun run{_Path, _Separator, logMode, tr, own, started};

    try {
        TSiwakeWrite writer;
        importPrepareWriter(writer, tr);
        TSitenList branches;
        branches.SetTransaction(tr);
        branches.SetReadType({nvslSiten});
        branches.Execute(SystemDef.OPCODE);

        run.File.File.assign(_Path, encoding);
        run.File.File.reset();
        if (FLogTxtWrite)
            run.LogOpen = OpenText(run.Log, FLogTxtPath, logMode);

        importLines(run, writer, branches);
        run.File.File.close();
        platform::crashPoint("journal.lines-read");

        if (FCancelled || FErrCount > 0)
            return importDiscard(run) ? TImportOutcome::Read : TImportOutcome::Refused;
        if (writer.TotalsLater)
            writer.PutTotalsLater(run.Entries);
        importCommit(run);
        if (FOKCount + FErrCount + FSkipCount == 0)
            FFileError = SiwakeMsg::ImportEmpty;
        return TImportOutcome::Read;
    } catch (const EIBError& e) {
        if (!fnIsLockConflict(e)) {
            importFailed(run, e);
            throw;
        }
        qWarning("journal import: rows held by another transaction, the import starts again: %s", qPrintable(e.Message()));
        if (run.File.File.isOpen())
            run.File.File.close();
        try {
            importUndo(run);
            if (run.LogOpen) {
                run.LogOpen = false;
                CloseText(run.Log, run.LogMode);
            }
        } catch (const std::exception& undo) {
            importFailed(run, undo);
            throw;
        }
        return TImportOutcome::LockConflict;
    } catch (const std::exception& e) {
        importFailed(run, e);
        throw;
    }
}

// ---------------------------------------------------------------------------
// Export

TIBXSQLVAR& TSiwakeTextIO::field(TIBSQL& q, const char* name) const
{
    const auto it = FFieldIndex.constFind(QLatin1String(name));
    return it == FFieldIndex.constEnd() ? q.FieldByName(QLatin1String(name)) : q.Fields(it.value());
}

QString TSiwakeTextIO::exportLine0(TIBSQL& q) const
{
    auto s = [&](const char* n) { return field(q, n).AsString(); };
    // A consolidation's own transfer carries its texts as written; the file
    // for other programs has the format's cleaned texts.
    auto quoted = [&](const QString& t) {
        return GassanIO ? QString(QLatin1Char('"') + fnGassanTextEncode(t) + QLatin1Char('"')) : fnQuoted(t, 0);
    };
    QStringList f;
    f << dateText(field(q, "HIZUKE").AsDateTime()) << s("KESSAN") << s("DNUM") << s("SNUM")
      << s("SCODE").trimmed() << s("KGROUP") << s("USERCODE") << s("HCODE") << s("BCODE") << s("TAXCODE")
      << s("R_KGROUP") << s("R_USERCODE") << s("R_HCODE") << s("R_BCODE") << s("R_TAXCODE") << s("KINGAKU")
      << s("ZEIGAKU") << s("ZEIRITUNO") << s("AUTCALCU") << s("TAXCALCU") << s("OLDRATE") << quoted(s("TEKTEXT"))
      << quoted(s("TORTEXT")) << s("FUSEN1") << s("FUSEN2") << quoted(s("COMMENT")) << quoted(s("AO_COMMENT"))
      << quoted(fnLinkNoText(field(q, "LINKKUB").AsInteger(),
                             field(q, "LINKREC").AsInteger()))
      << QString();
    const TDateTime rtime = field(q, "RTIME").AsDateTime();
    if (!GassanIO) {
        f << dateText(rtime);
    } else {
        f << dateTimeText(rtime) << quoted(s("KNAME")) << quoted(s("HNAME")) << quoted(s("BNAME")) << s("SIKIN")
          << quoted(s("R_KNAME")) << quoted(s("R_HNAME")) << quoted(s("R_BNAME")) << s("R_SIKIN");
        const TDateTime shonin = field(q, "SHONIN_HIZUKE").AsDateTime();
        if (shonin > TDateTime())
            f << QLatin1Char('"') + s("SHONIN_OPCODE") + QLatin1Char('"') << quoted(s("SHONIN_NAME"))
              << QLatin1Char('"') + dateTimeText(shonin) + QLatin1Char('"');
        else
            f << QStringLiteral("\"\"") << QStringLiteral("\"\"") << QStringLiteral("\"\"");
    }
    return f.join(QLatin1Char('\t'));
}

QString TSiwakeTextIO::exportLine12(TIBSQL& q, TSitenList* branches, QString& lastScode, QString& lastName) const
{
    const int fmt = FFileFormat;
    auto s = [&](const char* n) { return field(q, n).AsString(); };
    auto t = [&](const char* n) { return fnTrimBlanks(s(n)); };
    auto quoted = [&](const QString& v) { return fnQuoted(v, fmt); };
    auto group = [&](const char* n) {
        const QString g = t(n);
        return (fmt == 2 && AccInf.DATATYPE == 3) ? fnFormat2GroupCode(g) : g;
    };
    const QString scode = t("SCODE");
    QString branchName;
    if (AccInf.SITEN_KANRI == 1 && branches) {
        if (scode != lastScode) {
            lastName.clear();
            const int i = branches->GetListIndex2(scode);
            if (i >= 0)
                lastName = branches->ItemName(i);
            lastScode = scode;
        }
        branchName = lastName;
    }
    QStringList f;
    f << dateText(field(q, "HIZUKE").AsDateTime()) << s("KESSAN") << s("SNUM") << scode
      << branchName << group("KGROUP") << t("USERCODE") << t("HCODE") << t("BCODE") << t("TAXCODE")
      << fnCleanExportText(t("KNAME"), fmt) << fnCleanExportText(t("HNAME"), fmt)
      << fnCleanExportText(t("BNAME"), fmt) << group("R_KGROUP") << t("R_USERCODE") << t("R_HCODE") << t("R_BCODE")
      << t("R_TAXCODE") << fnCleanExportText(t("R_KNAME"), fmt) << fnCleanExportText(t("R_HNAME"), fmt)
      << fnCleanExportText(t("R_BNAME"), fmt) << s("KINGAKU") << s("ZEIGAKU") << s("AUTCALCU") << s("TAXCALCU")
      << fnSiwakeRateText(field(q, "RIT").AsCurrency(),
                          field(q, "R_RIT").AsCurrency(),
                          field(q, "OLDRATE").AsInteger());
    if (fmt == 2)
        f << s("OLDRATE");
    f << fnCleanExportText(s("TEKTEXT"), fmt) << fnCleanExportText(s("TORTEXT"), fmt) << s("FUSEN1")
      << fnCleanExportText(s("COMMENT"), fmt);
    if (fmt == 1) {
        f << fnCleanExportText(s("AO_COMMENT"), fmt)
          << dateTimeText(field(q, "RTIME").AsDateTime());
        const TDateTime shonin = field(q, "SHONIN_HIZUKE").AsDateTime();
        if (shonin > TDateTime())
            f << dateTimeText(shonin)
              << fnApproverLoginCode(field(q, "SHONIN_OPCODE").AsInteger(), SystemDef.GROUPID)
              << fnCleanExportText(s("SHONIN_NAME"), fmt);
        else
            f << QString() << QString() << QString();
    }
    QStringList out;
    out.reserve(f.size());
    for (const QString& v : std::as_const(f))
        out << QLatin1Char('"') + v + QLatin1Char('"');
    (void)quoted;
    return out.join(QLatin1Char(','));
}

bool TSiwakeTextIO::fnSiwakeOutput(const QString& _Path, const QString& _Separator, const QStringList& _SQL)
{
    (void)_Separator;  // the format fixes the separator
    SetMessageText(QString());
    FFileError.clear();
    FCancelled = false;
    FOKCount = 0;

    // The rows go to a temporary file beside the target, which replaces the
    // target only when every row was written.
    const QFileInfo target(_Path);
    const QString temp = target.absolutePath() + QStringLiteral("/.") + target.fileName() + QStringLiteral(".writing");
    // The work name is the export's own: whatever stands there (a killed
    // export's file, a link someone put there) goes first, so the rows are
    // never written through a link to a file elsewhere.
    if (const QFileInfo left(temp); left.isSymLink() || (left.exists() && !left.isDir()))
        QFile::remove(temp);
    TTextHandle file;
    try {
        OpenText(file, temp, QStringLiteral("W"));
    } catch (const std::exception& e) {
        // The in-use message where the file is busy (or the cause is gone);
        // a full disk or any other refusal of the system is said as it is.
        const int err = probeCreateError(temp + QStringLiteral(".probe"));
        QFile::remove(temp);
        qWarning("journal export: cannot create %s: %s (%s)", qPrintable(temp), e.what(), std::strerror(err));
        if (err == ENOSPC || err == EDQUOT) {
            FFileError = SiwakeMsg::DiskFull.arg(target.fileName());
            fnMessageDlg(FFileError, mtError, {mbOK}, 0);
        } else if (err != 0 && err != EBUSY && err != ETXTBSY && err != EAGAIN) {
            FFileError = SiwakeMsg::CreateFailed.arg(target.fileName(), QString::fromLocal8Bit(std::strerror(err)));
            fnMessageDlg(FFileError, mtError, {mbOK}, 0);
        } else {
            FFileError = target.fileName() + SiwakeMsg::InUse + QLatin1Char('\r') + SiwakeMsg::InUseHint;
            fnMessageDlg(FFileError, mtInformation, {mbOK}, 0);
        }
        return false;
    }

    platform::crashPoint("journal.export-file-made");
    TIBTransaction* tr = FIBTransaction;
    std::unique_ptr<TSitenList> branches;
    TIBSQL& q = *FIBSQL1;
    bool done = false;
    try {
        // Inside the guard of the temporary file: a transaction that cannot
        // start (the server gone) leaves no half-made file behind.
        platform::OwnTransaction own(*tr);
        if (FFileFormat == 0) {
            WriteTextLine(file, AccInf.SHOUGOU);
        } else {
            branches = std::make_unique<TSitenList>();
            branches->SetTransaction(tr);
            branches->SetReadType({nvslSiten});
            branches->Execute(-1);
            WriteTextLine(file, fnSiwakeHeaderLine(FFileFormat));
        }
        q.Close();
        q.SQL.SetText(_SQL.join(QLatin1Char('\n')));
        q.ExecQuery();
        platform::crashPoint("journal.export-opened");
        // Columns are looked up by name once per query, not once per row.
        FFieldIndex.clear();
        for (int i = 0; i < q.FieldCount(); ++i)
            if (!FFieldIndex.contains(q.Fields(i).Name()))
                FFieldIndex.insert(q.Fields(i).Name(), i);
        QString lastScode = QStringLiteral("\x01");
        QString lastName;
        for (; !q.Eof(); q.Next()) {
            if (Cancelled()) {
                FCancelled = true;
                break;
            }
            WriteTextLine(file, FFileFormat == 0 ? exportLine0(q) : exportLine12(q, branches.get(), lastScode, lastName));
            ++FOKCount;
            if (FOKCount == 1 || FOKCount % 50 == 0)
                SetMessageText(progressText(FOKCount, SiwakeMsg::ExportProgress));
        }
        q.Close();
        CloseText(file, QStringLiteral("W"));
        own.Commit();
        if (FCancelled) {
            QFile::remove(temp);
            FFileError = SiwakeMsg::ExportCancelled;
            return false;
        }
        // An export replaced keeps the rights it had; a new one is nobody
        // else's (the temporary file's rights are a new file's).
        if (!platform::PlaceOver(temp, _Path))
            throw ETextFileError(("cannot replace " + QFile::encodeName(_Path)).toStdString());
        done = true;
        return true;
    } catch (...) {
        q.Close();
        // Closing flushes what is left, which fails again on a full disk:
        // the half-written temporary file is removed all the same.
        try {
            if (file.File.isOpen())
                file.File.close();
        } catch (const std::exception& e) {
            qWarning("journal export: %s", e.what());
        }
        if (!done) {
            // A disk that filled up on the way is said as such (asked while
            // the half-written file still holds its room).
            const int err = probeCreateError(temp + QStringLiteral(".probe"));
            if (err == ENOSPC || err == EDQUOT)
                FFileError = SiwakeMsg::DiskFull.arg(target.fileName());
            QFile::remove(temp);
        }
        throw;
    }
}
