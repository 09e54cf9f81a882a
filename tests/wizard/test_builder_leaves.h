#pragma once
// Reading back a built document in the builder tests of the real-estate,
// agricultural and depreciation-schedule trees: every leaf as "path=text" in
// document order, a row group written with its COUNT ("GROUP[2]") or Count
// ("SISAN{2}") attribute.

#include "statements/z5ComKojinKessansyo.h"
#include "wizard/XMLSaveDoc.h"

#include <gtest/gtest.h>

#include <libxml/tree.h>

#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <utility>
#include <vector>

inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace buildertest {

inline QString attr(xmlNode* n, const char* name)
{
    xmlChar* v = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!v)
        return QString();
    const QString s = QString::fromUtf8(reinterpret_cast<const char*>(v));
    xmlFree(v);
    return s;
}

inline void flatten(xmlNode* node, const QString& path, std::vector<std::pair<QString, QString>>& out)
{
    for (xmlNode* n = node->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        QString name = QString::fromUtf8(reinterpret_cast<const char*>(n->name));
        if (const QString c = attr(n, "COUNT"); !c.isEmpty())
            name += u'[' + c + u']';
        if (const QString c = attr(n, "Count"); !c.isEmpty())
            name += u'{' + c + u'}';
        const QString p = path.isEmpty() ? name : path + u'/' + name;
        bool hasElement = false;
        for (xmlNode* c = n->children; c; c = c->next)
            hasElement = hasElement || c->type == XML_ELEMENT_NODE;
        if (hasElement) {
            flatten(n, p, out);
        } else {
            xmlChar* text = xmlNodeGetContent(n);
            out.emplace_back(p, QString::fromUtf8(reinterpret_cast<const char*>(text)));
            xmlFree(text);
        }
    }
}

struct Leaves {
    std::vector<std::pair<QString, QString>> list;
    std::map<QString, QString> byPath;

    explicit Leaves(TXmlSaveDoc& doc)
    {
        flatten(xmlDocGetRootElement(doc.xmlDoc()), QStringLiteral("REPORT"), list);
        for (const auto& [p, t] : list)
            byPath[p] = t;
    }
    // The text at a path; "<missing>" when no such leaf was written.
    QString at(const QString& path) const
    {
        const auto it = byPath.find(path);
        return it == byPath.end() ? QStringLiteral("<missing>") : it->second;
    }
    size_t count(const QString& prefix) const
    {
        size_t n = 0;
        for (const auto& [p, t] : list)
            n += p.startsWith(prefix) ? 1 : 0;
        return n;
    }
};

// Checks the 93 balance-sheet amounts of a record built with distinct values
// (asset row i: 30000 + 10i + 1 opening, + 2 closing; liability row i: 40000 +
// 10i + 1 and + 2) from list position `at` on, each under `bs` and the name
// that `asset` or `liability` gives its row; `at` ends after the last amount.
inline void expectDistinctTaisyaku(const Leaves& b, size_t& at, const QString& bs,
                                   const std::function<QString(int)>& asset,
                                   const std::function<QString(int)>& liability)
{
    auto expectPair = [&](const QString& name, int64_t opening, int64_t closing) {
        EXPECT_EQ(b.list[at].first, bs + name + "_KISYU");
        EXPECT_EQ(b.list[at].second, QString::number(opening)) << name.toStdString();
        EXPECT_EQ(b.list[at + 1].first, bs + name + "_KIMATU");
        EXPECT_EQ(b.list[at + 1].second, QString::number(closing)) << name.toStdString();
        at += 2;
    };
    for (int i = 1; i <= 23; ++i)
        expectPair(asset(i), 30000 + 10 * i + 1, 30000 + 10 * i + 2);
    EXPECT_EQ(b.list[at].first, bs + "JIGYOUNUSIKASI_KIMATU");
    EXPECT_EQ(b.list[at++].second, "30242");
    for (int i = 1; i <= 21; ++i)
        expectPair(liability(i), 40000 + 10 * i + 1, 40000 + 10 * i + 2);
    const std::pair<const char*, const char*> tail[] = {{"JIGYOUNUSIKARI_KIMATU", "40222"},
                                                        {"MOTOIREKIN_KISYU", "40231"},
                                                        {"MOTOIREKIN_KIMATU", "40232"},
                                                        {"KOUJYOMAESYOTOKUKINNGAKU_KIMATU", "40242"}};
    for (const auto& [name, text] : tail) {
        EXPECT_EQ(b.list[at].first, bs + name);
        EXPECT_EQ(b.list[at++].second, QString::fromLatin1(text));
    }
}

// A statements reader whose depreciation lists a test can fill.
template <typename Base>
class ListIO : public Base {
public:
    TGenkaSyokyakuRecArray& List() { return this->FGenkaSyokyakuRecA; }
    TGenkaSyokyakuRecArray& Small() { return this->FSyogakuSisanRecA; }
};

inline std::unique_ptr<TXmlSaveDoc> newDoc()
{
    auto doc = std::make_unique<TXmlSaveDoc>(QStringLiteral("1.0"), QStringLiteral("Shift_JIS"), QString());
    doc->fnXmlNewRootNode(QStringLiteral("REPORT"), QString());
    return doc;
}

} // namespace buildertest
