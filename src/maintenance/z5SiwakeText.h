#pragma once
// The journal text files: separators, quoting and cleaning of text fields, the
// field splitter, link-number texts, the lock line, the import position map,
// the header rows of the listing formats, the derived columns and the lines
// of the import log. Pure logic; the file handling lives in TTextIO.
//
// Format 0 is the exchange format (TAB-separated, first line the company
// name, 30 fields or 41 in the consolidation variant). Formats 1 and 2 are
// comma-separated listings with a header row, every field quoted.

#include "platform/core/Currency.h"
#include "platform/core/TDateTime.h"

#include <QString>
#include <QStringList>

#include <cstdint>

// The lock line that marks a file as imported.
inline const QString SiwakeLockText = QStringLiteral(".Lock");

// Field counts of format 0.
inline constexpr int SiwakeItemCount = 30;
inline constexpr int SiwakeItemCountGassan = 41;

// Removes characters with code 32 or below at both ends (blanks, TAB, controls).
QString fnTrimControl(const QString& s);
// Removes half- and full-width blanks at both ends.
QString fnTrimBlanks(const QString& s);
// The first `count` characters, a surrogate pair counting as one.
QString fnCutChars(const QString& s, int count);

// Cleans a text before it is written in quotes: TAB, CR, LF and NUL removed, a
// double quote becomes U+201D in format 2 and an apostrophe otherwise.
QString fnCleanExportText(const QString& s, int fileFormat);
// The reverse for format 0 texts read back: TAB, CR and LF removed,
// apostrophes become double quotes.
QString fnCleanImportText(const QString& s);
// A cleaned text in double quotes.
QString fnQuoted(const QString& s, int fileFormat);

// The texts of a consolidation's transfer file, which only this program
// writes and reads, travel as written: a percent sign, a double quote, U+FEFF
// and every control character (TAB, CR and LF among them) are written as
// "%XX" of their UTF-8 bytes, so that a quoted field never holds a quote, a
// separator or a line break, and reading gives back every character.
QString fnGassanTextEncode(const QString& s);
QString fnGassanTextDecode(const QString& s);

// Cuts a line into fields. Pieces are joined back with a comma whatever the
// separator was, and every double quote is removed from the fields. An empty
// piece is an empty field before the join buffer is looked at, so a quoted
// text holding two separators in a row gives an extra empty field and loses a
// separator; format 0 texts hold no TAB, so only a comma separator meets it.
QStringList fnSplitQuotedLine(const QString& line, const QString& separator);

// Cuts a data line of an import file into its fields. The line is taken as
// written: blanks and control characters are trimmed off its ends except the
// separator itself, and a separator at the end stands before an empty last
// field, so that a line whose first or last fields are empty keeps them. When
// that does not give `itemCount` fields, the line is cut as the listing rules
// say (trimmed of everything up to code 32, no empty piece after a final
// separator): files whose lines carry a stray separator at an end keep
// reading as they always did.
QStringList fnSplitImportLine(const QString& line, const QString& separator, int itemCount);

// The text before the first separator (the line not trimmed).
QString fnFirstField(const QString& line, const QString& separator);

// Link number text of format 0: "振:n", "入:n", "出:n" for kinds 12, 13, 14
// with a number above 0, else "0".
QString fnLinkNoText(int32_t linkKub, int32_t linkRec);
// Reads a link number text; false (kind and number 0) when it names no link.
bool fnReadLinkNoText(const QString& text, int32_t& linkKub, int32_t& linkRec);

// Account-group code written in format 2 for medical-corporation data.
QString fnFormat2GroupCode(const QString& storedCode);

// Titles of the header row of format 1 (35) or 2 (31), and the row itself.
QStringList fnSiwakeHeaderTitles(int fileFormat);
QString fnSiwakeHeaderLine(int fileFormat);

// The rate text of the listings: the debit rate, else the credit rate when
// the debit one is 0; "0" for a zero rate, else the rate kind's name in the
// rate table without "%" (empty for a kind the table lacks).
QString fnSiwakeRateText(Currency debitRate, Currency creditRate, int32_t rateKind);
// The approver's login code of format 1: the operator part of the combined
// code (code mod group x 10000); empty without approver, and empty when the
// operator group is 0 (no group to take off).
QString fnApproverLoginCode(int32_t shoninOpcode, int32_t groupId);

// Integer field: the text as a decimal integer, 0 when it is not one.
int32_t fnFieldInt(const QString& text);
// How an amount field reads.
enum class TAmountText {
    Ok,         // whole yen, or an empty field (reads as 0)
    TooLarge,   // beyond the money type
    Fraction,   // a part below one yen that is not zero: never dropped silently
    NotNumber,  // text that is no decimal number ("1,000", "abc"): reads as 0
};
// Amount field: the text as a decimal amount in whole yen (never through
// floating point); 0 when it is no number (TAmountText::NotNumber unless the
// field is empty). A fraction of zeros ("1200.00") is whole yen; any other
// fraction gives TAmountText::Fraction and 0.
Currency fnFieldAmount(const QString& text, TAmountText& state);

// Positions of the fields of a format 0 line.
struct TSWKIMPREC {
    int HIZUKE = 0, KESSAN = 0, DNUM = 0, SNUM = 0, SCODE = 0;
    int L_KGROUP = 0, L_KCODE = 0, L_USERCODE = 0, L_HCODE = 0, L_BCODE = 0, L_TAXCODE = 0;
    int L_TAXUH = 0, L_TAXDC = 0;
    int R_KGROUP = 0, R_KCODE = 0, R_USERCODE = 0, R_HCODE = 0, R_BCODE = 0, R_TAXCODE = 0;
    int R_TAXUH = 0, R_TAXDC = 0;
    int KINGAKU = 0, ZEIGAKU = 0, ZEIRITUNO = 0, AUTCALCU = 0, TAXCALCU = 0, OLDRATE = 0;
    int TEKTEXT = 0, TORTEXT = 0, FUSEN1 = 0, FUSEN2 = 0, COMMENT = 0, AO_COMMENT = 0;
    int DENPYOU_NO = 0, KANSADATE = 0, EDITDATE = 0;
    int L_KNAME = 0, L_HNAME = 0, L_BNAME = 0, L_SIKIN = 0;
    int R_KNAME = 0, R_HNAME = 0, R_BNAME = 0, R_SIKIN = 0;
    int SYOUNIN_OPCODE = 0, SYOUNIN_OPNAME = 0, SYOUNIN_HIZUKE = 0;
    int ITEMCOUNT = 0;
};
// The map of format 0; positions 30 to 40 only in the consolidation variant.
TSWKIMPREC fnSiwakeImportMap(bool gassanIO);

// Name of the import log in a folder (no trailing delimiter) for a day:
// "<folder>/importlogYYMMDD.txt".
QString fnImportLogPath(const QString& folder, TDateTime day);
// One import-log line: "<yyyy/MM/dd hh:mm:ss> <path> <n>行目 W-<no>:<reason>"
// (kind 'W') or with "E-".
QString fnImportLogLine(TDateTime now, const QString& path, int lineNo, QChar kind, int number,
                        const QString& reason);
