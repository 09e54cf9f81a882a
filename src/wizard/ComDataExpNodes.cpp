// The header nodes of the intermediate file (REPORT, SYSTEM, BASIC).

#include "wizard/ComDataExp.h"
#include "wizard/XMLSaveDoc.h"

#include <QStringList>

namespace {

// An invalid date gives an empty text, so the date leaf is still written, but without a value; 1
// January 2024 gives "20240101".
QString ymd(TDateTime d)
{
    const QDate q = d.toQDate();
    return q.isValid() ? q.toString(QStringLiteral("yyyyMMdd")) : QString();
}

QString num(int32_t v)
{
    return QString::number(v);
}

} // namespace

// Creates the document element, so it has to run before SetBasicNode, which also passes a null
// parent and relies on REPORT being there.
void TComDataExport::SetSystemNode(TXmlSaveDoc& doc) const
{
    doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    IXMLNode sys = doc.fnXmlNewChildNode(nullptr, QStringLiteral("SYSTEM"), QString(), QString());
    auto leaf = [&](const char* name, const QString& value) {
        doc.fnXmlNewChildBottomNode(sys, QString::fromLatin1(name), value, QString(), QString());
    };
    leaf("GYOUMUPREFIX", GYOUMUPREFIX);
    leaf("VERSION", num(VERSION));
    leaf("FUNCTIONID", num(FUNCTIONID));
    leaf("CONNECTEDPROGRAMVER", CONPGVER);
    leaf("PROGRAMNAME", PGNAME);
    leaf("PROGRAMVER", PGVER);
}

// BASIC and KOMONSAKINAME are written before the prefix is checked. When the last branch throws,
// the document already holds a partial BASIC and must not be saved.
void TComDataExport::SetBasicNode(TXmlSaveDoc& doc) const
{
    IXMLNode basic = doc.fnXmlNewChildNode(nullptr, QStringLiteral("BASIC"), QString(), QString());
    auto leaf = [&doc](IXMLNode parent, const char* name, const QString& value) {
        doc.fnXmlNewChildBottomNode(parent, QString::fromLatin1(name), value, QString(), QString());
    };
    // Called by each branch at the point where its layout has the two dates; for ST14 with
    // function 1 or 3 that is after AOSIROKUBUN.
    auto dates = [&] {
        leaf(basic, "JIGYOUNENDOFROM", ymd(JIGYONENDOFROM));
        leaf(basic, "JIGYOUNENDOTO", ymd(JIGYONENDOTO));
    };
    leaf(basic, "KOMONSAKINAME", KOMONSAKI);

    // The prefix must match an entry exactly, including case. A new prefix belongs in one list
    // only, since the first matching branch wins.
    static const QStringList plain{QStringLiteral("HJ16"), QStringLiteral("HJ13"), QStringLiteral("UG16"),
                                   QStringLiteral("UG13"), QStringLiteral("HJ18"), QStringLiteral("HJ19")};
    static const QStringList pattern{QStringLiteral("HJ21"), QStringLiteral("RC25"), QStringLiteral("GC34")};
    static const QStringList sy{QStringLiteral("SY13"), QStringLiteral("SY26"), QStringLiteral("SY31"),
                                QStringLiteral("SY35")};
    const QString& p = GYOUMUPREFIX;
    if (plain.contains(p)) {
        dates();
    } else if (pattern.contains(p)) {
        dates();
        // These codes are constants and don't depend on the data set. Doubtful and DepImp each
        // occur twice, so the parent node tells them apart.
        IXMLNode pat = doc.fnXmlNewChildNode(basic, QStringLiteral("PATTERN"), QString(), QString());
        IXMLNode bs = doc.fnXmlNewChildNode(pat, QStringLiteral("BS"), QString(), QString());
        IXMLNode ca = doc.fnXmlNewChildNode(bs, QStringLiteral("CA"), QString(), QString());
        leaf(ca, "Doubtful", QStringLiteral("A2"));
        IXMLNode ppe = doc.fnXmlNewChildNode(bs, QStringLiteral("PPE"), QString(), QString());
        leaf(ppe, "DepImp", QStringLiteral("B6"));
        IXMLNode ioa = doc.fnXmlNewChildNode(bs, QStringLiteral("IOA"), QString(), QString());
        leaf(ioa, "Doubtful", QStringLiteral("C2"));
        leaf(ioa, "DepImp", QStringLiteral("D6"));
        IXMLNode pl = doc.fnXmlNewChildNode(pat, QStringLiteral("PL"), QString(), QString());
        leaf(pl, "Sales", QStringLiteral("E3"));
        leaf(pl, "Cos", QStringLiteral("F1"));
        leaf(pl, "Sga", QStringLiteral("G1"));
    } else if (sy.contains(p)) {
        dates();
        // Only 2 gives "2"; every other value, 0 included, gives "1".
        leaf(basic, "HOUJINKOJINKUBUN", DataKUB1 == 2 ? QStringLiteral("2") : QStringLiteral("1"));
        leaf(basic, "KAZEIKUBUN", TaxKAZEI != 0 ? QStringLiteral("2") : QStringLiteral("1"));
        leaf(basic, "KEIKASHOCHIKAZEISHISAN", p == QLatin1String("SY13") ? QStringLiteral("2") : QStringLiteral("1"));
        if (p != QLatin1String("SY35")) {
            const QString uriage = TaxKEISAN != 0 ? QStringLiteral("2") : QStringLiteral("1");
            leaf(basic, "URIAGEZEIGAKUKEISAN", uriage);
            // The leaf stays in place but is empty when TaxKAZEI is set: TaxKAZEI 1 with TaxKEISAN
            // 1 gives KAZEIKUBUN "2", URIAGEZEIGAKUKEISAN "2" and an empty SHIIREZEIGAKUKEISAN.
            leaf(basic, "SHIIREZEIGAKUKEISAN", TaxKAZEI != 0 ? QString() : uriage);
        } else {
            // Here a set flag gives "1", the reverse of the tax flags above, where a set value
            // gives "2".
            leaf(basic, "NIWARITOKUREI", Tax2wariTokurei ? QStringLiteral("1") : QStringLiteral("2"));
        }
    } else if (p == QLatin1String("ST14") && (FUNCTIONID == 1 || FUNCTIONID == 3)) {
        leaf(basic, "AOSIROKUBUN", QStringLiteral("1"));
        dates();
        leaf(basic, "SYOTOKUSYURUI", num(SYOTOKUSYURUI));
    } else if (p == QLatin1String("ST14") && (FUNCTIONID == 2 || FUNCTIONID == 4)) {
        dates();
        // The codes run the other way round: 1 becomes "3", 2 stays "2", and anything else becomes
        // "1".
        const QString hasuu = GENKA_HASUU1 == 1 ? QStringLiteral("3")
                              : GENKA_HASUU1 == 2 ? QStringLiteral("2")
                                                  : QStringLiteral("1");
        leaf(basic, "HASUU_SYOUKYAKU", hasuu);
    } else {
        // Also reached by ST14 when FUNCTIONID is outside 1 to 4, for example the 0 of a
        // stand-alone start.
        throw EDataExportError(QStringLiteral("業務Prefixが条件に加えられていません。"),
                               QStringLiteral("SetBasicNode(BASICﾉｰﾄﾞを作成)"), 256);
    }
}
