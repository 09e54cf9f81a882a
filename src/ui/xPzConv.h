#pragma once
// Conversion of Japanese text between the byte encodings found in files and mail
// (Shift_JIS, ISO-2022-JP, EUC-JP) and the web, Base64 and MIME-header encodings.
// Every method works on 8-bit strings whose multi-byte characters are Shift_JIS
// (Windows code page 932) and is a pure conversion of its input.

#include <QByteArray>
#include <QObject>

// Escape sequence that ends a double-byte run in JIS output.
enum TJisByteCodeType { btAscii, btRoman };
// Treatment of half-width katakana before conversion from Shift_JIS.
enum TJisKanaConvType { ktNone, ktZenWithDaku, ktZenSepaDaku };

class TxPzConv : public QObject {
    Q_OBJECT
public:
    explicit TxPzConv(QObject* parent = nullptr) : QObject(parent) {}

    TJisByteCodeType JisByteCodeType = btAscii;
    TJisKanaConvType JisKanaConvType = ktZenWithDaku;

    QByteArray JisToSJis(const QByteArray& s) const;
    QByteArray SJisToJis(const QByteArray& s) const;
    QByteArray EucToSJis(const QByteArray& s) const;
    QByteArray SJisToEuc(const QByteArray& s) const;
    QByteArray WebEncode(const QByteArray& s) const;
    QByteArray WebDecode(const QByteArray& s) const;
    QByteArray B64Encode(const QByteArray& s) const;
    QByteArray B64Decode(const QByteArray& s) const;
    QByteArray MIMEHeaderEncode(const QByteArray& s) const;
    QByteArray MIMEHeaderDecode(const QByteArray& s) const;

    // The half-width katakana treatment of JisKanaConvType applied to Shift_JIS text.
    QByteArray ConvertHankakuKana(const QByteArray& s) const;

    // Pair arithmetic between JIS X 0208 rows/cells and Shift_JIS bytes.
    // jisToSJisPair returns false for a first byte outside 33..126.
    static bool jisToSJisPair(int j1, int j2, int& s1, int& s2);
    static void sjisToJisPair(int s1, int s2, int& j1, int& j2);
    static bool isSJisLeadByte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }
    static bool isHankakuKana(unsigned char b) { return b >= 0xA1 && b <= 0xDF; }
};
