/*
 * Checks that TXmlSaveDoc builds an XML tree, turns it into Shift_JIS bytes and replaces a file
 * with them as a whole. A test creates the root element first, hangs children and leaves on it,
 * and then compares the bytes from fnXmlSaveToBytes or the file from pcXmlSaveToFile with an exact
 * expectation. The process-wide XmlKinsokuPreEscape switch decides whether texts are escaped once
 * or twice, so it is set before the document is built and restored afterwards. Other tests cover
 * refused calls, file rights and a full disk.
 */
#include "wizard/XMLSaveDoc.h"

#include "FullFileSystem.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <sys/stat.h>

namespace {

QByteArray bytesOf(const char* hex)
{
    return QByteArray::fromHex(hex);
}

// Restores the escaping switch after a test that turns it on.
struct PreEscapeSwitch {
    // The old value is saved in the initialiser list, before the body overwrites the switch. The
    // destructor restores it even when an ASSERT leaves the test early.
    explicit PreEscapeSwitch(bool on) : old(XmlKinsokuPreEscape) { XmlKinsokuPreEscape = on; }
    ~PreEscapeSwitch() { XmlKinsokuPreEscape = old; }
    bool old;
};

// Gives the saved document without its declaration, so that the tests compare just the elements.
// The check is not fatal: with another declaration the cut still happens at the same length, and
// the comparison that follows fails as well.
QByteArray body(const TXmlSaveDoc& doc)
{
    const QByteArray all = doc.fnXmlSaveToBytes();
    const QByteArray decl("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n");
    EXPECT_TRUE(all.startsWith(decl)) << all.toStdString();
    return all.mid(decl.size());
}

} // namespace

// The ampersand has to be replaced first. Otherwise "<" would become "&lt;" and then "&amp;lt;".
// Text that already looks escaped is not recognised: "&lt;" turns into "&amp;lt;".
TEST(XMLSaveDoc, ConvKinsokuWordReplacesFiveCharactersAmpersandFirst)
{
    const struct {
        const char* in;
        const char* out;
    } cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a<b", "a&lt;b"},
        {"&lt;", "&amp;lt;"},
        {"<>&\"'", "&lt;&gt;&amp;&quot;&apos;"},
        {"'\"", "&apos;&quot;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(fnXmlConvKinsokuWord(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

TEST(XMLSaveDoc, GoldenBytesOfAHeaderWithJapaneseTextAndCharactersCp932Lacks)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    IXMLNode sys = doc.fnXmlNewChildNode(nullptr, QStringLiteral("SYSTEM"), QString(), QString());
    doc.fnXmlNewChildBottomNode(sys, QStringLiteral("PROGRAMNAME"), QStringLiteral("所得税のSorvel"), QString(),
                                QString());
    // U+20BB7 and U+301C have no exact code page 932 form; ～ (U+FF5E), ① and ｱ have.
    doc.fnXmlNewChildBottomNode(sys, QStringLiteral("NAME"), QStringLiteral("𠮷野家〜～①ｱ A&B <x>"),
                                QString(), QString());
    doc.fnXmlNewChildBottomNode(sys, QStringLiteral("EMPTY"), QString(), QStringLiteral("ID"),
                                QStringLiteral("1\"2"));

    // The expected bytes are assembled from ASCII text and hex, so they do not depend on the
    // converter under test. The two characters without a code page 932 form appear as decimal
    // references: U+20BB7 is 134071 and U+301C is 12316.
    QByteArray expected("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<REPORT><SYSTEM><PROGRAMNAME>");
    expected += bytesOf("8f8a93be90c582cc");
    expected += "Sorvel</PROGRAMNAME><NAME>&#134071;";
    expected += bytesOf("96ec89c6");
    expected += "&#12316;";
    expected += bytesOf("81608740b1");
    // The leaf without text closes itself, and the quotation mark inside its attribute is escaped.
    expected += " A&amp;B &lt;x&gt;</NAME><EMPTY ID=\"1&quot;2\"/></SYSTEM></REPORT>\n";

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    doc.pcXmlSaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing hex makes a mismatch readable, since the raw bytes are not valid UTF-8 for the
    // test output.
    EXPECT_EQ(f.readAll().toHex(' ').toStdString(), expected.toHex(' ').toStdString());
    // Nothing but the finished file may remain in the folder, in particular no temporary one.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});

    // libxml2 reads the file back through the registered handler: every character survives.
    xmlDocPtr back = xmlReadFile(path.toUtf8().constData(), nullptr, XML_PARSE_NONET);
    ASSERT_NE(back, nullptr);
    // The steps are root, SYSTEM, PROGRAMNAME and then its sibling NAME. This works because the
    // file has no line breaks between elements; indentation would add text nodes to the chain.
    xmlChar* text = xmlNodeGetContent(xmlDocGetRootElement(back)->children->children->next);
    EXPECT_EQ(QString::fromUtf8(reinterpret_cast<const char*>(text)), QStringLiteral("𠮷野家〜～①ｱ A&B <x>"));
    xmlFree(text);
    xmlFreeDoc(back);
}

TEST(XMLSaveDoc, EscapingIsStandardOnceUnlessTheSwitchIsOn)
{
    // Holds a bare "<" as well as a ready-made "&lt;", so single and double escaping give
    // different results.
    const QString value = QStringLiteral("a<b &lt; \"q\" 'p'");
    {
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc.fnXmlNewRootNode(QStringLiteral("R"), QString());
        doc.fnXmlNewChildBottomNode(doc.fnXmlNewChildNode(nullptr, QStringLiteral("C"), QString(), QString()),
                                    QStringLiteral("V"), value, QStringLiteral("a"), value);
        EXPECT_FALSE(doc.PreEscape());
        // The apostrophe stays as it is in both places, while the double quote is escaped in the
        // attribute and left alone in the text.
        EXPECT_EQ(body(doc).toStdString(),
                  "<R><C><V a=\"a&lt;b &amp;lt; &quot;q&quot; 'p'\">a&lt;b &amp;lt; \"q\" 'p'</V></C></R>\n");
    }
    {
        PreEscapeSwitch on(true);
        TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
        doc.fnXmlNewRootNode(QStringLiteral("R"), QString());
        doc.fnXmlNewChildBottomNode(doc.fnXmlNewChildNode(nullptr, QStringLiteral("C"), QString(), QString()),
                                    QStringLiteral("V"), value, QString(), QString());
        EXPECT_TRUE(doc.PreEscape());
        // The value reaches the document as "a&lt;b &amp;lt; ..." and is escaped again on saving.
        EXPECT_EQ(body(doc).toStdString(),
                  "<R><C><V>a&amp;lt;b &amp;amp;lt; &amp;quot;q&amp;quot; &amp;apos;p&amp;apos;</V></C></R>\n");
    }
}

TEST(XMLSaveDoc, TreeBuildingNilParentEmptyLeafAttributeArraysAndLookups)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    IXMLNode root = doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    // A nil parent appends to the root element, never beside it.
    IXMLNode a = doc.fnXmlNewChildNode(nullptr, QStringLiteral("A"), QStringLiteral("no"), QStringLiteral("1"));
    EXPECT_EQ(a->parent, root);
    // The leaf has been created although the result is null: the bottom-node calls return no node
    // to build on. fnXmlGetNode finds the leaf afterwards.
    EXPECT_EQ(doc.fnXmlNewChildBottomNode(a, QStringLiteral("LEAF"), QString(), QString(), QString()), nullptr);

    // An entry with an empty attribute name is skipped and does not end the list, so y still
    // follows x.
    TXmlNodeAttrs attrs{{QStringLiteral("x"), QStringLiteral("1")},
                        {QString(), QStringLiteral("skipped")},
                        {QStringLiteral("y"), QStringLiteral("<2>")}};
    IXMLNode b = doc.fnXmlNewChildNodeA(nullptr, QStringLiteral("B"), attrs);
    ASSERT_NE(b, nullptr);
    TXmlNodeAttrs leafAttrs{{QString(), QString()}, {QStringLiteral("k"), QStringLiteral("v")}};
    EXPECT_EQ(doc.fnXmlNewChildBottomNodeA(b, QStringLiteral("L"), leafAttrs, QStringLiteral("t")), nullptr);

    EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("B")), b);
    EXPECT_EQ(doc.fnXmlGetNode(nullptr, QStringLiteral("LEAF")), nullptr);  // not a direct child of the root
    EXPECT_NE(doc.fnXmlGetNode(a, QStringLiteral("LEAF")), nullptr);

    // Value change: an empty value keeps the text, an attribute is set.
    doc.fnXmlNodeValueChange(b, QStringLiteral("L"), QStringLiteral("new"), QString(), QString());
    // The empty value leaves the "new" set just before in place, while k changes from "v" to "w".
    doc.fnXmlNodeValueChange(b, QStringLiteral("L"), QString(), QStringLiteral("k"), QStringLiteral("w"));

    EXPECT_EQ(body(doc).toStdString(),
              "<REPORT><A no=\"1\"><LEAF/></A><B x=\"1\" y=\"&lt;2&gt;\"><L k=\"w\">new</L></B></REPORT>\n");
}

TEST(XMLSaveDoc, AttributeArraysReceiveTheTextsAsHandedToTheDocument)
{
    PreEscapeSwitch on(true);
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc.fnXmlNewRootNode(QStringLiteral("R"), QString());
    // The array has to be a modifiable variable, because the call writes the escaped texts back
    // into it. This also happens to the entry without a name, which yields no attribute.
    TXmlNodeAttrs attrs{{QStringLiteral("x"), QStringLiteral("a&b")}, {QString(), QStringLiteral("<")}};
    doc.fnXmlNewChildNodeA(nullptr, QStringLiteral("B"), attrs);
    EXPECT_EQ(attrs[0].Value, QStringLiteral("a&amp;b"));
    EXPECT_EQ(attrs[1].Attr, QString());
    EXPECT_EQ(attrs[1].Value, QStringLiteral("&lt;"));
}

TEST(XMLSaveDoc, ErrorsRaiseAndAFailedSaveLeavesNoFile)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    // No document element yet.
    EXPECT_THROW(doc.fnXmlNewChildNode(nullptr, QStringLiteral("A"), QString(), QString()), EXmlSaveDocError);
    IXMLNode root = doc.fnXmlNewRootNode(QStringLiteral("R"), QString());
    // An XML name may not begin with a digit, and the attribute name in the next check fails
    // because of its space.
    EXPECT_THROW(doc.fnXmlNewChildNode(root, QStringLiteral("1bad"), QString(), QString()), EXmlSaveDocError);
    EXPECT_THROW(doc.fnXmlNewChildNode(root, QStringLiteral("A"), QStringLiteral("a b"), QString()),
                 EXmlSaveDocError);
    // Unlike fnXmlNewChildNode, the bottom-node call does not take null to mean the root element.
    EXPECT_THROW(doc.fnXmlNewChildBottomNode(nullptr, QStringLiteral("A"), QString(), QString(), QString()),
                 EXmlSaveDocError);
    EXPECT_THROW(doc.fnXmlNodeValueChange(root, QStringLiteral("MISSING"), QStringLiteral("v"), QString(), QString()),
                 EXmlSaveDocError);

    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    EXPECT_THROW(doc.pcXmlSaveToFile(dir.filePath(QStringLiteral("no/such/folder/out.xml"))), EXmlSaveDocError);

    // An existing file is replaced as a whole.
    const QString path = dir.filePath(QStringLiteral("out.xml"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        // The old content is much longer than the new document, so writing over it without
        // truncation would leave a tail of x characters.
        old.write(QByteArray(4096, 'x'));
    }
    doc.pcXmlSaveToFile(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The bare root also shows that none of the refused calls above left a half-made node in the
    // tree.
    EXPECT_EQ(f.readAll(), QByteArray("<?xml version=\"1.0\" encoding=\"Shift_JIS\"?>\n<R/>\n"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("out.xml")});
}

// The intermediate file holds a taxpayer's figures: written new by a process
// whose umask lets everyone read (a host program starting the library with
// 022, or 000), it is the owner's and group's only; a file it replaces keeps
// the rights that file had.
TEST(XMLSaveDoc, ANewFileIsNobodyElsesWhateverTheUmaskAndAReplacedOneKeepsItsRights)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc.fnXmlNewRootNode(QStringLiteral("R"), QString());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A failed stat yields 07777, a value no expectation here uses, so a missing file cannot pass
    // for a correct one.
    auto modeOf = [](const QString& path) {
        struct stat st {};
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : mode_t(07777);
    };
    // The umask belongs to the whole process, so it is saved here and put back at the end of the
    // test.
    const mode_t saved = ::umask(022);
    struct Case {
        mode_t umask;
        mode_t made;
    };
    // The expected rights are 0660 with the umask's bits removed: 022 gives 0640, 0 gives 0660,
    // and 027 gives 0640.
    for (const Case c : {Case{022, 0640}, Case{0, 0660}, Case{027, 0640}}) {
        ::umask(c.umask);
        // Each umask gets its own file name, such as new022.xml, so that every save creates a file
        // and does not replace one.
        const QString path = dir.filePath(QStringLiteral("new%1.xml").arg(c.umask, 3, 8, QLatin1Char('0')));
        doc.pcXmlSaveToFile(path);
        EXPECT_EQ(modeOf(path), c.made) << std::oct << c.umask;
    }
    const QString kept = dir.filePath(QStringLiteral("kept.xml"));
    doc.pcXmlSaveToFile(kept);
    // 0644 is a mode that a newly made file would not get under the umask of 027 still in force,
    // so finding it after the second save proves that the old rights were taken over.
    ASSERT_EQ(::chmod(QFile::encodeName(kept).constData(), 0644), 0);
    doc.pcXmlSaveToFile(kept);
    EXPECT_EQ(modeOf(kept), 0644u);
    ::umask(saved);
}

// On a full disk the save fails in the user's words and the earlier file is
// kept whole.
TEST(XMLSaveDoc, FullDiskFailsAndKeepsTheEarlierFile)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    IXMLNode root = doc.fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    // Each leaf takes 26 bytes, 9 for the opening tag, 7 digits and 10 for the closing tag, so 300
    // of them make 7800 bytes.
    for (int i = 0; i < 300; ++i)
        doc.fnXmlNewChildBottomNode(root, QStringLiteral("KINGAKU"), QString::number(1000000 + i), QString(), QString());
    ASSERT_GT(doc.fnXmlSaveToBytes().size(), 6000);

    nvtest::FullFileSystem fs;
    const QString path = fs.filePath(QStringLiteral("st14.xml"));
    const QByteArray earlier(2000, 'e');
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write(earlier);
    }
    fs.fill(4096);
    // A try block is used because the message must be checked too: it has to name the file that
    // could not be written.
    try {
        doc.pcXmlSaveToFile(path);
        ADD_FAILURE() << "the save on a full disk was reported as done";
    } catch (const EXmlSaveDocError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).startsWith(QStringLiteral("中間ファイル「") + path + QStringLiteral("」を書き込めませんでした。")))
            << e.what();
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The old bytes survive because the target is not touched until the new content has been
    // written completely.
    EXPECT_EQ(f.readAll(), earlier);
    EXPECT_EQ(QDir(fs.path()).entryList(QDir::Files), QStringList{QStringLiteral("st14.xml")});
}

TEST(XMLSaveDoc, ControlCharactersXmlForbidsAreLeftOutAndStandaloneIsDeclared)
{
    TXmlSaveDoc doc(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QStringLiteral("yes"));
    doc.fnXmlNewRootNode(QStringLiteral("R"), QString());
    IXMLNode c = doc.fnXmlNewChildNode(nullptr, QStringLiteral("C"), QString(), QString());
    // The literal is split because "\x01b" would be read as the single character 0x1B. The control
    // character is dropped, but the tab, which XML allows, stays.
    doc.fnXmlNewChildBottomNode(c, QStringLiteral("V"), QStringLiteral("a\x01" "b\tc"), QString(), QString());
    EXPECT_EQ(doc.fnXmlSaveToBytes().toStdString(),
              "<?xml version=\"1.0\" encoding=\"Shift_JIS\" standalone=\"yes\"?>\n<R><C><V>ab\tc</V></C></R>\n");
}
