// The computer chooser: the prompt in the body, the known computers listed,
// OK only with a choice, Japanese buttons; Qt's own texts in Japanese.

#include "DialogTestUtil.h"
#include "ui/xComputerChooser.h"
#include "ui/xQtJapanese.h"

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTranslator>
#include <gtest/gtest.h>

#include <unistd.h>

namespace {

QString thisComputer()
{
    char host[256] = {};
    // gethostname may leave a shortened name without a terminator, so it gets one byte less than
    // the zero-filled array and the last byte stays zero.
    gethostname(host, sizeof host - 1);
    return QString::fromLocal8Bit(host);
}

} // namespace

TEST(ComputerChooser, KnownComputersFromTheHostsFile)
{
    QTemporaryDir dir;
    const QString hosts = dir.filePath(QStringLiteral("hosts"));
    QFile f(hosts);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // The sample mixes tabs, runs of blanks, aliases, comments at the start and end of a line, a
    // name repeated in capitals and a line of blanks.
    f.write("127.0.0.1\tlocalhost\n"
            "::1 localhost ip6-localhost ip6-loopback\n"
            "# the office\n"
            "192.168.10.5   fenmor-srv  fenmor-srv.office.lan   # data server\n"
            "192.168.10.7 keiri-pc\n"
            "192.168.10.8 FENMOR-SRV\n"
            "   \n");
    // Closing flushes the buffered text; fnKnownComputers opens the path on its own and could
    // otherwise read an empty file.
    f.close();
    const QStringList names = fnKnownComputers(hosts);
    // The test must stop here on an empty list, because first() on one is undefined.
    ASSERT_FALSE(names.isEmpty());
    EXPECT_EQ(names.first(), thisComputer());
    // This computer comes first, then the hosts names in file order. The localhost and ip6 names
    // are left out, and FENMOR-SRV is a repeat of fenmor-srv because case is ignored; the first
    // spelling stays.
    EXPECT_EQ(names.mid(1), (QStringList{QStringLiteral("fenmor-srv"), QStringLiteral("fenmor-srv.office.lan"),
                                         QStringLiteral("keiri-pc")}));
    // A missing file leaves this computer only.
    EXPECT_EQ(fnKnownComputers(dir.filePath(QStringLiteral("none"))), QStringList{thisComputer()});
}

TEST(ComputerChooser, PromptInTheBodyAndAChoiceRequired)
{
    const QString prompt = QStringLiteral("サーバーのコンピュータを選択して下さい。サーバーのコンピュータがリストに無い場合は、"
                                          "[ｷｬﾝｾﾙ]を押してコンピュータ名を入力して下さい。");
    const QStringList list{QStringLiteral("keiri-pc"), QStringLiteral("fenmor-srv")};
    TComputerChooser dlg(prompt, list, QString());
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    savePicture(&dlg, QStringLiteral("computer-chooser"));
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("コンピュータの参照"));
    EXPECT_EQ(dlg.Prompt->text(), prompt);
    // The whole prompt is readable: wrapped in the body, not cut.
    EXPECT_TRUE(dlg.Prompt->isVisible());
    // heightForWidth gives the height the wrapped text needs at the current width, so a smaller
    // label would be cutting lines off.
    EXPECT_GE(dlg.Prompt->height(), dlg.Prompt->heightForWidth(dlg.Prompt->width()));
    EXPECT_EQ(dlg.OKBtn->text(), QStringLiteral("OK"));
    EXPECT_EQ(dlg.CancelBtn->text(), QStringLiteral("ｷｬﾝｾﾙ"));
    ASSERT_EQ(dlg.List->count(), 2);
    // With no name given beforehand the first row is already chosen.
    EXPECT_EQ(dlg.ComputerName(), QStringLiteral("keiri-pc"));
    // In Qt clearSelection leaves the current row in place, so this proves that OK follows the
    // selection and not the current row.
    dlg.List->clearSelection();
    EXPECT_FALSE(dlg.OKBtn->isEnabled());
    dlg.List->setCurrentRow(1);
    EXPECT_TRUE(dlg.OKBtn->isEnabled());
    EXPECT_EQ(dlg.ComputerName(), QStringLiteral("fenmor-srv"));
    // Enter on the list takes the name.
    QTest::keyClick(dlg.List, Qt::Key_Return);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // The name given before is selected when listed.
    TComputerChooser again(prompt, list, QStringLiteral("KEIRI-PC"));
    // The given name is matched without regard to case, and the result takes the spelling of the
    // list.
    EXPECT_EQ(again.ComputerName(), QStringLiteral("keiri-pc"));
}

TEST(ComputerChooser, CancelKeepsTheName)
{
    QString name = QStringLiteral("old-server");
    // The handler has to be set before fnChooseComputer, which does not return until its dialog is
    // closed. An ASSERT that fails in here leaves the lambda and not the test.
    onModal([](QWidget* w) {
        auto* dlg = qobject_cast<TComputerChooser*>(w);
        ASSERT_NE(dlg, nullptr);
        dlg->CancelBtn->click();
    });
    EXPECT_FALSE(fnChooseComputer(QStringLiteral("選んで下さい"), name));
    EXPECT_EQ(name, QStringLiteral("old-server"));
    onModal([](QWidget* w) {
        auto* dlg = qobject_cast<TComputerChooser*>(w);
        ASSERT_NE(dlg, nullptr);
        // OK needs a chosen row, and click() on a disabled button does nothing, so an empty list
        // would leave the dialog open.
        ASSERT_GE(dlg->List->count(), 1);
        dlg->OKBtn->click();
    });
    EXPECT_TRUE(fnChooseComputer(QString(), name));
    // old-server is not expected in the list, so the choice falls on the first row, which
    // fnKnownComputers gives to this computer.
    EXPECT_EQ(name, thisComputer());
}

// Qt's standard texts (buttons, an edit's context menu) come in Japanese once
// its catalogue is loaded.
TEST(QtJapanese, StandardTextsAreJapanese)
{
    ASSERT_TRUE(QFile::exists(fnQtJapaneseCatalogue())) << fnQtJapaneseCatalogue().toStdString();
    ASSERT_TRUE(fnLoadQtJapanese());
    // The box is built after the catalogue is loaded, since the button texts are looked up when
    // the buttons are made.
    QDialogButtonBox box(QDialogButtonBox::Cancel | QDialogButtonBox::Open);
    EXPECT_EQ(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("キャンセル"));
    QLineEdit edit;
    // createStandardContextMenu hands the menu over to the caller, so the unique_ptr has to delete
    // it.
    std::unique_ptr<QMenu> menu(edit.createStandardContextMenu());
    QStringList texts;
    for (QAction* a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    // A part match is enough, because the menu texts also carry mnemonics and shortcuts.
    EXPECT_TRUE(texts.join(u'|').contains(QStringLiteral("コピー"))) << texts.join(u'|').toStdString();
    // Translators apply to the whole process, so those held by the application are taken out again
    // and later tests see Qt's default texts.
    for (QObject* t : QCoreApplication::instance()->findChildren<QTranslator*>())
        QCoreApplication::removeTranslator(static_cast<QTranslator*>(t));
}
