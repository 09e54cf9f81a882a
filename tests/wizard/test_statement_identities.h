#pragma once
// The identities every exported statement satisfies, checked on the loaded
// statements and on the written DATA node:
//   - the trial balance on the statement lines sums to zero, at the opening
//     and at the close;
//   - the balance sheet's two sides are equal, in both columns;
//   - the income before the special deduction equals the revenue less the
//     expenses of the trial balance;
//   - the depreciation schedule's total equals the depreciation line.

#include "statements/z5ComKojinKessansyo.h"

#include "platform/core/Currency.h"
#include "platform/text/Codec.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QString>
#include <QXmlStreamReader>

namespace identitytest {

// The balances of a statement line on the debit side (debit minus credit):
// side codes 1 and 4 keep their balance, 2 and 3 negate it.
inline Currency debitSide(const TBALANCE& b, Currency v)
{
    return b.KAMOKU.DAC == 1 || b.KAMOKU.DAC == 4 ? v : -v;
}

// The trial balance of the loaded lines, the income it gives and the
// depreciation line's amount.
struct TTrialBalance {
    Currency Opening;       // sum of the opening balances, debit side
    Currency Closing;       // sum of the closing balances, debit side
    Currency Income;        // revenue less expenses (groups 4100 to 7999)
    Currency Depreciation;  // the line named 減価償却費
    int DepreciationLines = 0;
};

inline TTrialBalance fnTrialBalance(const TKojinKessansyoIO& io)
{
    TTrialBalance t;
    for (const TQSORT& s : io.BalanceSortRec()) {
        if (s.Key == QSortEmptyKey)
            continue;
        const TBALANCE& b = io.BalanceRec().at(static_cast<size_t>(s.Rec));
        t.Opening += debitSide(b, b.WNUM1);
        t.Closing += debitSide(b, b.WNUM4);
        const QString& g = b.KAMOKU.GROUPM1;
        if (g >= u"4100" && g < u"8000")
            t.Income -= debitSide(b, b.WNUM4);
        if (b.KAMOKU.KNAME == QStringLiteral("減価償却費")) {
            t.Depreciation += debitSide(b, b.WNUM4);
            ++t.DepreciationLines;
        }
    }
    return t;
}

// Checks the identities on a loaded statement record `r` (any of the three
// kinds) with its schedule's total row.
template <typename Rec>
void expectStatementIdentities(const TKojinKessansyoIO& io, const Rec& r, const TGenkaSyokyakuRec& scheduleTotal)
{
    const TTrialBalance t = fnTrialBalance(io);
    EXPECT_TRUE(t.Opening.isZero()) << "opening trial balance " << t.Opening.toString().toStdString();
    EXPECT_TRUE(t.Closing.isZero()) << "closing trial balance " << t.Closing.toString().toStdString();
    EXPECT_EQ(r.BS_Sisan[25].Kingaku1, r.BS_Fusai[25].Kingaku1) << "opening balance sheet";
    EXPECT_EQ(r.BS_Sisan[25].Kingaku2, r.BS_Fusai[25].Kingaku2) << "closing balance sheet";
    EXPECT_FALSE(r.BS_Sisan[25].Kingaku2.isZero());
    EXPECT_EQ(r.BS_Fusai[24].Kingaku2, t.Income) << "income against revenue less expenses";
    ASSERT_EQ(t.DepreciationLines, 1);
    EXPECT_EQ(scheduleTotal.KeihiSannyugaku, t.Depreciation) << "depreciation schedule against its line";
}

// The written balance sheet (the TAISYAKUTAISYOUHYO group under DATA): the
// assets run up to the owner's drawings (JIGYOUNUSIKASI_KIMATU), the rest is
// liabilities, capital and the income.
struct TWrittenBalanceSheet {
    Currency AssetsOpening, AssetsClosing, OtherOpening, OtherClosing;
    Currency Income;
};

inline TWrittenBalanceSheet fnWrittenBalanceSheet(const QByteArray& bytes)
{
    const QString text = platform::decodeText(bytes, platform::TextEncoding::ShiftJis);
    QXmlStreamReader xml(text.mid(text.indexOf(QLatin1String("<REPORT"))));
    TWrittenBalanceSheet out;
    bool inside = false;
    bool assets = true;
    QString element;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            element = xml.name().toString();
            if (element == u"TAISYAKUTAISYOUHYO")
                inside = true;
        } else if (xml.isEndElement()) {
            if (xml.name() == u"TAISYAKUTAISYOUHYO")
                inside = false;
            if (inside && xml.name() == u"JIGYOUNUSIKASI_KIMATU")
                assets = false;
            element.clear();
        } else if (inside && xml.isCharacters() && !xml.isWhitespace() && !element.isEmpty()) {
            bool ok = false;
            const qlonglong v = xml.text().toLongLong(&ok);
            if (!ok)
                continue;  // captions and the form's own settings
            const Currency c = Currency::fromInt(v);
            if (element == u"KOUJYOMAESYOTOKUKINNGAKU_KIMATU")
                out.Income = c;
            if (element.endsWith(u"_KISYU"))
                (assets ? out.AssetsOpening : out.OtherOpening) += c;
            else if (element.endsWith(u"_KIMATU"))
                (assets ? out.AssetsClosing : out.OtherClosing) += c;
        }
    }
    EXPECT_FALSE(xml.hasError()) << xml.errorString().toStdString();
    return out;
}

// The written balance sheet's sides are equal, in both columns.
inline void expectWrittenBalanceSheetBalances(const QByteArray& bytes)
{
    const TWrittenBalanceSheet b = fnWrittenBalanceSheet(bytes);
    EXPECT_EQ(b.AssetsOpening, b.OtherOpening) << "written opening balance sheet";
    EXPECT_EQ(b.AssetsClosing, b.OtherClosing) << "written closing balance sheet";
    EXPECT_FALSE(b.AssetsClosing.isZero());
}

} // namespace identitytest
