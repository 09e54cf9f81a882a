#pragma once
// The writer of the intermediate XML file: a thin layer over a libxml2 DOM.
//
// The export builds the whole file through it, from the root downwards, and
// saves it once. Names and values are handed in as QString; the document
// escapes text and attribute values itself when it saves (standard XML
// escaping, once). fnXmlConvKinsokuWord is applied before that only when the
// switch XmlKinsokuPreEscape is on (default off), for an importer that would
// expect the escaping twice.
//
// The file is saved in the encoding "Shift_JIS" through an encoding handler
// registered under that name that writes Windows code page 932. A character
// that code page cannot hold exactly (one that would not read back as the
// same character) is written as a numeric character reference, so no
// character is lost or replaced. Characters that XML 1.0 does not allow
// (control characters other than tab, line feed and carriage return, U+FFFE,
// U+FFFF) are left out. The save writes a temporary file beside the target
// and renames it over the target, so a failed save leaves no partial file.
//
// Errors (an invalid element or attribute name, a missing parent or child, a
// file that cannot be written) raise EXmlSaveDocError; the writer catches
// nothing.

#include <QString>

#include <stdexcept>
#include <vector>

struct _xmlDoc;
struct _xmlNode;

// An element of the document (owned by the document; nullptr is "nil").
using IXMLNode = _xmlNode*;

class EXmlSaveDocError : public std::runtime_error {
public:
    explicit EXmlSaveDocError(const QString& message)
        : std::runtime_error(message.toStdString()), FMessage(message) {}
    const QString& Message() const { return FMessage; }

private:
    QString FMessage;
};

struct TXmlNodeAttr {
    QString Attr;
    QString Value;
};
using TXmlNodeAttrs = std::vector<TXmlNodeAttr>;

// Whether names and values pass through fnXmlConvKinsokuWord before they reach
// the document (which escapes them again when it saves). Off: standard
// escaping once.
extern bool XmlKinsokuPreEscape;

// "&" -> "&amp;", "<" -> "&lt;", ">" -> "&gt;", '"' -> "&quot;", "'" -> "&apos;",
// in this order.
QString fnXmlConvKinsokuWord(const QString& _Text);

// Registers the "Shift_JIS" (code page 932) encoding handler with libxml2.
// Called by the writer; safe to call more than once.
void pcRegisterShiftJisEncoding();

class TXmlSaveDoc {
public:
    // The declaration's version and encoding; standalone only when not empty.
    // The switch XmlKinsokuPreEscape is taken at construction.
    TXmlSaveDoc(const QString& _Ver, const QString& _Encoding, const QString& _Standalone);
    ~TXmlSaveDoc();
    TXmlSaveDoc(const TXmlSaveDoc&) = delete;
    TXmlSaveDoc& operator=(const TXmlSaveDoc&) = delete;

    // The document (owned by this object).
    _xmlDoc* xmlDoc() const { return FDoc; }
    bool PreEscape() const { return FPreEscape; }

    // The document element named _NodeText; a non-empty _Value becomes its
    // namespace URI.
    IXMLNode fnXmlNewRootNode(const QString& _NodeText, const QString& _Value);
    // A child element of _pNode (of the document element when nil), with the
    // attribute _Attr = _Value when _Attr is not empty.
    IXMLNode fnXmlNewChildNode(IXMLNode _pNode, const QString& _NodeText, const QString& _Attr,
                               const QString& _Value);
    // A leaf element with the text _Value (empty: an empty element) and the
    // attribute _Attr = _AttrValue when _Attr is not empty. _pNode must not be
    // nil. Returns nil.
    IXMLNode fnXmlNewChildBottomNode(IXMLNode _pNode, const QString& _NodeText, const QString& _Value,
                                     const QString& _Attr, const QString& _AttrValue);
    // Changes the text (when _Value is not empty) and the attribute (when _Attr
    // is not empty) of the child _NodeText of _pNode, which must exist. Returns nil.
    IXMLNode fnXmlNodeValueChange(IXMLNode _pNode, const QString& _NodeText, const QString& _Value,
                                  const QString& _Attr, const QString& _AttrValue);
    // As fnXmlNewChildNode with any number of attributes; pairs with an empty
    // name are skipped. The texts as handed to the document are stored back
    // into the caller's array.
    IXMLNode fnXmlNewChildNodeA(IXMLNode _pNode, const QString& _NodeText, TXmlNodeAttrs& _XmlNodeAttrs);
    // As fnXmlNewChildBottomNode with any number of attributes. Returns nil.
    IXMLNode fnXmlNewChildBottomNodeA(IXMLNode _pNode, const QString& _NodeText,
                                      TXmlNodeAttrs& _XmlNodeAttrs, const QString& _Value);
    // The first direct child element of _pNode (of the document element when
    // nil) named _NodeText; nil when there is none.
    IXMLNode fnXmlGetNode(IXMLNode _pNode, const QString& _NodeText);

    // The whole file as it is saved: declaration and elements, no indentation.
    QByteArray fnXmlSaveToBytes() const;
    // Saves the document to the path _Text (temporary file, then renamed).
    void pcXmlSaveToFile(const QString& _Text) const;

private:
    QString conv(const QString& text) const;
    IXMLNode parentOrRoot(IXMLNode node) const;
    IXMLNode appendElement(IXMLNode parent, const QString& name);
    void setAttr(IXMLNode node, const QString& name, const QString& value);
    void setText(IXMLNode node, const QString& value);

    _xmlDoc* FDoc = nullptr;
    QString FEncoding;
    bool FPreEscape = false;
};
