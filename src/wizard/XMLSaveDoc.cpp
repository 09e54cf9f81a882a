/*
 * Builds an XML document as a libxml2 tree and turns it into bytes or a file. The constructor
 * registers the code page 932 converter and creates the empty document. The node methods then run
 * names and values through conv and attach them with appendElement, setAttr and setText, which use
 * xmlUtf8 to drop characters XML forbids. The root element has to be created before a child is
 * added with a nil parent, since nil stands for the document element. Saving serializes the tree
 * in memory first and writes the file afterwards; failures surface as EXmlSaveDocError.
 */
#include "wizard/XMLSaveDoc.h"

#include "platform/ini/SaveFile.h"
#include "platform/text/Codec.h"

#include <QHash>
#include <QLoggingCategory>

#include <libxml/encoding.h>
#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstring>
#include <memory>
#include <mutex>

Q_LOGGING_CATEGORY(lcXmlSaveDoc, "nv.wizard.xml")

bool XmlKinsokuPreEscape = false;

namespace {

constexpr const char* kShiftJisName = "Shift_JIS";

// Below U+0020 just tab, line feed and carriage return pass. Surrogate halves are refused because
// they are not characters on their own.
bool isXmlChar(char32_t c)
{
    if (c < 0x20)
        return c == 0x09 || c == 0x0A || c == 0x0D;
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    return c != 0xFFFE && c != 0xFFFF && c <= 0x10FFFF;
}

// UTF-8 for libxml2 without the characters XML 1.0 does not allow.
QByteArray xmlUtf8(const QString& text)
{
    // The first pass only looks, so ordinary text is converted without being rebuilt. Text with a
    // forbidden character is copied without it: "A", U+0001, "B" gives "AB".
    bool clean = true;
    for (const char32_t c : text.toUcs4()) {
        if (!isXmlChar(c)) {
            clean = false;
            break;
        }
    }
    if (clean)
        return text.toUtf8();
    QString kept;
    for (const char32_t c : text.toUcs4()) {
        if (isXmlChar(c))
            kept += QString::fromUcs4(&c, 1);
    }
    return kept.toUtf8();
}

// The pointer is valid only as long as the byte array lives. A temporary, as in X(xmlUtf8(name)),
// lasts until the end of the full expression, which is enough because the libxml2 calls used here
// copy the string. Do not keep the result in a variable beyond that.
const xmlChar* X(const QByteArray& bytes)
{
    return reinterpret_cast<const xmlChar*>(bytes.constData());
}

// The code page 932 bytes of one code point; empty when the code page cannot
// hold it exactly (a best-fit mapping that reads back as another character
// counts as not encodable).
QByteArray encodeCodePoint(char32_t cp)
{
    // The cache is shared by all documents and threads, so the lock covers both lookup and
    // insertion. Empty results are cached too, which spares a second attempt for characters that
    // cannot be encoded.
    static std::mutex mutex;
    static QHash<char32_t, QByteArray> cache;
    std::lock_guard<std::mutex> lock(mutex);
    const auto it = cache.constFind(cp);
    if (it != cache.constEnd())
        return *it;
    const QString s = QString::fromUcs4(&cp, 1);
    QByteArray bytes = platform::encodeText(s, platform::TextEncoding::ShiftJis);
    // Reading the bytes back is the test for exactness. If U+00A5 were encoded as 0x5C, it would
    // come back as a backslash, differ from s and be reported as not encodable.
    if (platform::decodeText(bytes, platform::TextEncoding::ShiftJis) != s)
        bytes.clear();
    cache.insert(cp, bytes);
    return bytes;
}

// libxml2 output conversion UTF-8 -> code page 932. Returns the bytes written,
// -1 when `out` is full, -2 at a character the code page cannot hold (libxml2
// then writes it as a character reference); *inlen and *outlen tell what was
// consumed and produced.
int shiftJisOutput(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    // libxml2 calls a converter without input to start or flush it. This one keeps no state
    // between calls, so it has nothing to write.
    if (in == nullptr || inlen == nullptr) {
        *outlen = 0;
        return 0;
    }
    const int inMax = *inlen;
    const int outMax = *outlen;
    // Both positions move only once a whole character is written, so on any exit they name a
    // character boundary and the next call can go on from there.
    int i = 0;
    int o = 0;
    int ret = 0;
    while (i < inMax) {
        const unsigned char c = in[i];
        if (c < 0x80) {
            if (o >= outMax) {
                ret = -1;
                break;
            }
            out[o++] = c;
            ++i;
            continue;
        }
        int len = 0;
        char32_t cp = 0;
        // The lead byte tells the sequence length and gives the top bits of the code point. For E3
        // 81 82, len is 3 and cp starts at 3; the loop below makes it 0xC1 and then 0x3042.
        if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            // A continuation byte or an invalid byte in lead position is reported at its own
            // index, with the output before it kept.
            ret = -2;
            break;
        }
        if (i + len > inMax)
            break;  // the rest of the character comes with the next call
        for (int k = 1; k < len; ++k)
            cp = (cp << 6) | (in[i + k] & 0x3F);
        const QByteArray bytes = encodeCodePoint(cp);
        if (bytes.isEmpty()) {
            ret = -2;
            break;
        }
        // The room is tested before copying so that a two-byte character is never split. With one
        // byte left the call returns -1 and leaves the character unconsumed.
        if (o + bytes.size() > outMax) {
            ret = -1;
            break;
        }
        std::memcpy(out + o, bytes.constData(), static_cast<size_t>(bytes.size()));
        o += static_cast<int>(bytes.size());
        i += len;
    }
    *inlen = i;
    *outlen = o;
    // A negative status takes precedence over the count, although bytes may have been written
    // before the stop; *outlen still reports them.
    return ret < 0 ? ret : o;
}

// The gap from 0xA0 to 0xDF matters: the half-width katakana there are single bytes and must not
// swallow the byte after them.
bool isLeadByte(unsigned char b)
{
    return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC);
}

// libxml2 input conversion code page 932 -> UTF-8 (for reading such files back).
int shiftJisInput(unsigned char* out, int* outlen, const unsigned char* in, int* inlen)
{
    if (in == nullptr || inlen == nullptr) {
        *outlen = 0;
        return 0;
    }
    // Every byte of code page 932 gives at most three bytes of UTF-8.
    const int budget = *outlen / 3;
    // Measures how much input may be decoded, in whole characters. With room for 100 bytes the
    // budget is 33; a two-byte character starting at i = 32 would end at 34, so it waits for the
    // next call.
    int i = 0;
    while (i < *inlen && i < budget) {
        if (isLeadByte(in[i])) {
            // A lead byte whose second byte has not arrived yet stays unconsumed, because decoding
            // it alone would damage the character.
            if (i + 1 >= *inlen || i + 2 > budget)
                break;
            i += 2;
        } else {
            ++i;
        }
    }
    const QByteArray utf8 =
        platform::decodeText(QByteArrayView(in, i), platform::TextEncoding::ShiftJis).toUtf8();
    // The copy depends on the budget above: 33 input bytes at three bytes each give at most 99 of
    // the 100 available.
    std::memcpy(out, utf8.constData(), static_cast<size_t>(utf8.size()));
    *inlen = i;
    *outlen = static_cast<int>(utf8.size());
    return *outlen;
}

// Runs the rest of building a new element; when it fails the element is taken
// out again, so a failed call leaves the document as it was.
template <typename F>
void completeOrDrop(IXMLNode node, F&& rest)
{
    // The node is unlinked before it is freed, so that its parent's child list keeps no pointer to
    // it. The original exception goes on to the caller.
    try {
        rest();
    } catch (...) {
        xmlUnlinkNode(node);
        xmlFreeNode(node);
        throw;
    }
}

} // namespace

// The ampersand has to be replaced first. Done last, it would turn the "&lt;" made from "<" into
// "&amp;lt;". For the same reason a second pass over converted text changes it again.
QString fnXmlConvKinsokuWord(const QString& _Text)
{
    QString s = _Text;
    s.replace(QLatin1String("&"), QLatin1String("&amp;"));
    s.replace(QLatin1String("<"), QLatin1String("&lt;"));
    s.replace(QLatin1String(">"), QLatin1String("&gt;"));
    s.replace(QLatin1String("\""), QLatin1String("&quot;"));
    s.replace(QLatin1String("'"), QLatin1String("&apos;"));
    return s;
}

void pcRegisterShiftJisEncoding()
{
    static std::once_flag once;
    // If the registration throws, the flag stays unset and the next document tries again.
    std::call_once(once, [] {
        xmlInitParser();
        // Registers the handler under its (upper-cased) name; libxml2 looks up
        // registered handlers before any built-in converter.
        if (xmlNewCharEncodingHandler(kShiftJisName, shiftJisInput, shiftJisOutput) == nullptr)
            throw EXmlSaveDocError(QStringLiteral("The Shift_JIS encoding handler could not be registered."));
    });
}

TXmlSaveDoc::TXmlSaveDoc(const QString& _Ver, const QString& _Encoding, const QString& _Standalone)
    : FEncoding(_Encoding), FPreEscape(XmlKinsokuPreEscape)
{
    // Registration comes first so that the converter is in place before any document can be saved.
    pcRegisterShiftJisEncoding();
    FDoc = xmlNewDoc(X(xmlUtf8(_Ver.isEmpty() ? QStringLiteral("1.0") : _Ver)));
    if (FDoc == nullptr)
        throw EXmlSaveDocError(QStringLiteral("The XML document could not be created."));
    // The document frees this string together with itself, so it needs a copy of its own.
    if (!_Encoding.isEmpty())
        FDoc->encoding = xmlStrdup(X(xmlUtf8(_Encoding)));
    if (!_Standalone.isEmpty()) {
        const QString s = _Standalone.toLower();
        if (s != QLatin1String("yes") && s != QLatin1String("no")) {
            // The destructor does not run when a constructor throws, so the document is freed by
            // hand here.
            xmlFreeDoc(FDoc);
            throw EXmlSaveDocError(QStringLiteral("Invalid standalone value \"%1\".").arg(_Standalone));
        }
        FDoc->standalone = s == QLatin1String("yes") ? 1 : 0;
    }
}

// Frees the whole tree, so node pointers obtained from this object are invalid afterwards.
TXmlSaveDoc::~TXmlSaveDoc()
{
    xmlFreeDoc(FDoc);
}

// With the switch on, "&" is stored as "&amp;" and saved as "&amp;amp;".
QString TXmlSaveDoc::conv(const QString& text) const
{
    return FPreEscape ? fnXmlConvKinsokuWord(text) : text;
}

IXMLNode TXmlSaveDoc::parentOrRoot(IXMLNode node) const
{
    if (node)
        return node;
    IXMLNode root = xmlDocGetRootElement(FDoc);
    if (!root)
        throw EXmlSaveDocError(QStringLiteral("The XML document has no document element."));
    return root;
}

// The name is checked after forbidden characters are dropped, so one made only of such characters
// is refused as well. With a nil parent the new element belongs to the caller until it is
// attached; otherwise it is appended as the last child.
IXMLNode TXmlSaveDoc::appendElement(IXMLNode parent, const QString& name)
{
    const QByteArray n = xmlUtf8(name);
    if (name.isEmpty() || xmlValidateName(X(n), 0) != 0)
        throw EXmlSaveDocError(QStringLiteral("Invalid element name \"%1\".").arg(name));
    IXMLNode node = xmlNewDocNode(FDoc, nullptr, X(n), nullptr);
    if (!node)
        throw EXmlSaveDocError(QStringLiteral("The element \"%1\" could not be created.").arg(name));
    if (parent && !xmlAddChild(parent, node)) {
        xmlFreeNode(node);
        throw EXmlSaveDocError(QStringLiteral("The element \"%1\" could not be appended.").arg(name));
    }
    return node;
}

// An attribute that already exists under this name gets the new value, so with repeated names the
// last one counts.
void TXmlSaveDoc::setAttr(IXMLNode node, const QString& name, const QString& value)
{
    const QByteArray n = xmlUtf8(name);
    if (xmlValidateName(X(n), 0) != 0)
        throw EXmlSaveDocError(QStringLiteral("Invalid attribute name \"%1\".").arg(name));
    if (!xmlSetProp(node, X(n), X(xmlUtf8(value))))
        throw EXmlSaveDocError(QStringLiteral("The attribute \"%1\" could not be set.").arg(name));
}

void TXmlSaveDoc::setText(IXMLNode node, const QString& value)
{
    // Drops the old content; the new text is stored as it is (no entity parsing).
    xmlNodeSetContent(node, nullptr);
    if (value.isEmpty())
        return;
    IXMLNode text = xmlNewDocText(FDoc, X(xmlUtf8(value)));
    if (!text || !xmlAddChild(node, text)) {
        // The text node may be null here, which xmlFreeNode accepts, so one path serves both
        // failures.
        xmlFreeNode(text);
        throw EXmlSaveDocError(QStringLiteral("The text of \"%1\" could not be set.")
                                   .arg(QString::fromUtf8(reinterpret_cast<const char*>(node->name))));
    }
}

// The element is finished, namespace included, before it replaces the current root, so a failure
// up to then leaves the old tree in place.
IXMLNode TXmlSaveDoc::fnXmlNewRootNode(const QString& _NodeText, const QString& _Value)
{
    IXMLNode node = appendElement(nullptr, conv(_NodeText));
    const QString uri = conv(_Value);
    if (!uri.isEmpty()) {
        xmlNsPtr ns = xmlNewNs(node, X(xmlUtf8(uri)), nullptr);
        if (!ns) {
            xmlFreeNode(node);
            throw EXmlSaveDocError(QStringLiteral("Invalid namespace \"%1\".").arg(uri));
        }
        xmlSetNs(node, ns);
    }
    // libxml2 hands the former root back without freeing it. Node pointers into that old tree are
    // invalid after this.
    if (IXMLNode old = xmlDocSetRootElement(FDoc, node)) {
        xmlUnlinkNode(old);
        xmlFreeNode(old);
    }
    return node;
}

IXMLNode TXmlSaveDoc::fnXmlNewChildNode(IXMLNode _pNode, const QString& _NodeText, const QString& _Attr,
                                        const QString& _Value)
{
    IXMLNode node = appendElement(parentOrRoot(_pNode), conv(_NodeText));
    completeOrDrop(node, [&] {
        const QString attr = conv(_Attr);
        if (!attr.isEmpty())
            setAttr(node, attr, conv(_Value));
    });
    return node;
}

// A nil parent is refused here, not taken as the document element. The nil result must not be
// passed on as a parent, since fnXmlNewChildNode would then add to the document element.
IXMLNode TXmlSaveDoc::fnXmlNewChildBottomNode(IXMLNode _pNode, const QString& _NodeText, const QString& _Value,
                                              const QString& _Attr, const QString& _AttrValue)
{
    if (!_pNode)
        throw EXmlSaveDocError(QStringLiteral("The element \"%1\" has no parent.").arg(_NodeText));
    IXMLNode node = appendElement(_pNode, conv(_NodeText));
    completeOrDrop(node, [&] {
        setText(node, conv(_Value));
        const QString attr = conv(_Attr);
        if (!attr.isEmpty())
            setAttr(node, attr, conv(_AttrValue));
    });
    return nullptr;
}

IXMLNode TXmlSaveDoc::fnXmlNodeValueChange(IXMLNode _pNode, const QString& _NodeText, const QString& _Value,
                                           const QString& _Attr, const QString& _AttrValue)
{
    if (!_pNode)
        throw EXmlSaveDocError(QStringLiteral("The element \"%1\" has no parent.").arg(_NodeText));
    // The name goes in unconverted because fnXmlGetNode applies conv itself; converting it here
    // would escape it twice.
    IXMLNode node = fnXmlGetNode(_pNode, _NodeText);
    if (!node)
        throw EXmlSaveDocError(QStringLiteral("The element \"%1\" does not exist.").arg(_NodeText));
    const QString value = conv(_Value);
    // An empty value means "leave the text", so this method cannot clear an element.
    if (!value.isEmpty())
        setText(node, value);
    const QString attr = conv(_Attr);
    if (!attr.isEmpty())
        setAttr(node, attr, conv(_AttrValue));
    return nullptr;
}

IXMLNode TXmlSaveDoc::fnXmlNewChildNodeA(IXMLNode _pNode, const QString& _NodeText, TXmlNodeAttrs& _XmlNodeAttrs)
{
    IXMLNode node = appendElement(parentOrRoot(_pNode), conv(_NodeText));
    completeOrDrop(node, [&] {
        for (TXmlNodeAttr& a : _XmlNodeAttrs) {
            // The converted texts replace the caller's. With pre-escaping on, an array used for a
            // second call would be escaped again, so fill it anew for each element.
            a.Attr = conv(a.Attr);
            a.Value = conv(a.Value);
            if (!a.Attr.isEmpty())
                setAttr(node, a.Attr, a.Value);
        }
    });
    return node;
}

IXMLNode TXmlSaveDoc::fnXmlNewChildBottomNodeA(IXMLNode _pNode, const QString& _NodeText,
                                               TXmlNodeAttrs& _XmlNodeAttrs, const QString& _Value)
{
    if (!_pNode)
        throw EXmlSaveDocError(QStringLiteral("The element \"%1\" has no parent.").arg(_NodeText));
    IXMLNode node = appendElement(_pNode, conv(_NodeText));
    completeOrDrop(node, [&] {
        setText(node, conv(_Value));
        for (TXmlNodeAttr& a : _XmlNodeAttrs) {
            a.Attr = conv(a.Attr);
            a.Value = conv(a.Value);
            if (!a.Attr.isEmpty())
                setAttr(node, a.Attr, a.Value);
        }
    });
    return nullptr;
}

// Unlike parentOrRoot, a document without a root gives nil and no exception. The type test skips
// text nodes, and the first of several equal names wins.
IXMLNode TXmlSaveDoc::fnXmlGetNode(IXMLNode _pNode, const QString& _NodeText)
{
    IXMLNode parent = _pNode ? _pNode : xmlDocGetRootElement(FDoc);
    if (!parent)
        return nullptr;
    const QByteArray name = xmlUtf8(conv(_NodeText));
    for (IXMLNode c = parent->children; c; c = c->next) {
        if (c->type == XML_ELEMENT_NODE && xmlStrEqual(c->name, X(name)))
            return c;
    }
    return nullptr;
}

QByteArray TXmlSaveDoc::fnXmlSaveToBytes() const
{
    const QByteArray encoding = xmlUtf8(FEncoding);
    std::unique_ptr<xmlBuffer, decltype(&xmlBufferFree)> buffer(xmlBufferCreate(), &xmlBufferFree);
    if (!buffer)
        throw EXmlSaveDocError(QStringLiteral("Out of memory while saving the XML document."));
    xmlSaveCtxtPtr ctxt = xmlSaveToBuffer(buffer.get(), encoding.isEmpty() ? nullptr : encoding.constData(),
                                          XML_SAVE_AS_XML);
    if (!ctxt)
        throw EXmlSaveDocError(QStringLiteral("No converter for the encoding \"%1\".").arg(FEncoding));
    const long written = xmlSaveDoc(ctxt, FDoc);
    // Closing flushes the remaining output into the buffer and frees the context. It therefore
    // runs before either result is tested and before the buffer is read.
    const int closed = xmlSaveClose(ctxt);
    if (written < 0 || closed < 0)
        throw EXmlSaveDocError(QStringLiteral("The XML document could not be converted to \"%1\".").arg(FEncoding));
    // The bytes are copied because the buffer is freed on return.
    return QByteArray(reinterpret_cast<const char*>(xmlBufferContent(buffer.get())), xmlBufferLength(buffer.get()));
}

void TXmlSaveDoc::pcXmlSaveToFile(const QString& _Text) const
{
    // Conversion comes before any file access, so a document that cannot be converted leaves the
    // target untouched.
    const QByteArray bytes = fnXmlSaveToBytes();
    QString error;
    if (!platform::SaveFileWhole(_Text, bytes, &error)) {
        // The technical cause goes to the log only; the exception carries the text for the user.
        qCWarning(lcXmlSaveDoc).noquote() << error;
        throw EXmlSaveDocError(QStringLiteral("中間ファイル「%1」を書き込めませんでした。\r"
                                              "保存先のフォルダがあるか、書き込み権限と空き容量があるかを確認して下さい。")
                                   .arg(_Text));
    }
}
