/*
 * Collects computer names from the system's host name and a hosts file and lets the user pick one
 * in a modal dialog. fnChooseComputer() ties the parts together: it passes the gathered names and
 * the caller's present value to the dialog, runs it, and writes the chosen name back only on
 * acceptance. In the dialog the list selection is the single source of the result, and the state
 * of the OK button follows it.
 */
#include "ui/xComputerChooser.h"
#include "ui/SDI.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QVBoxLayout>

#include <unistd.h>

namespace {

// Matches "localhost", "localhost.localdomain" and "ip6-allnodes" in any case, but not
// "localhost2", because the dot is part of the prefix.
bool isLoopbackAlias(const QString& name)
{
    const QString n = name.toLower();
    return n == QLatin1String("localhost") || n.startsWith(QLatin1String("localhost.")) || n.startsWith(QLatin1String("ip6-"));
}

} // namespace

QStringList fnKnownComputers(const QString& hostsFile)
{
    QStringList names;
    auto add = [&names](const QString& n) {
        // Names that differ only in case count as one, and the first spelling stays. The own name
        // is added first, so a hosts entry for this computer does not repeat it.
        if (!n.isEmpty() && !names.contains(n, Qt::CaseInsensitive))
            names << n;
    };
    // One byte less than the zeroed buffer is offered, so the text is terminated even if a long
    // name is cut.
    char host[256] = {};
    if (::gethostname(host, sizeof host - 1) == 0)
        add(QString::fromLocal8Bit(host));
    QFile f(hostsFile);
    // A file that cannot be opened adds nothing, and the list then holds at most the own name.
    if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
        static const QRegularExpression space(QStringLiteral("\\s+"));
        while (!f.atEnd()) {
            QString line = QString::fromLocal8Bit(f.readLine());
            // Comments are cut before splitting, so their words do not become names. A line of
            // only a comment leaves no fields.
            if (const qsizetype hash = line.indexOf(u'#'); hash >= 0)
                line.truncate(hash);
            const QStringList fields = line.split(space, Qt::SkipEmptyParts);
            // Field 0 is the address; the canonical name and its aliases follow.
            for (qsizetype i = 1; i < fields.size(); ++i) {
                if (!isLoopbackAlias(fields[i]))
                    add(fields[i]);
            }
        }
    }
    return names;
}

TComputerChooser::TComputerChooser(const QString& prompt, const QStringList& computers, const QString& current,
                                   QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("ComputerChooser"));
    setWindowTitle(QStringLiteral("コンピュータの参照"));
    pcSetDialogFrame(this);
    auto* root = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    auto* icon = new QLabel(this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
    icon->setAlignment(Qt::AlignTop);
    Prompt = new QLabel(prompt, this);
    Prompt->setObjectName(QStringLiteral("Prompt"));
    Prompt->setWordWrap(true);
    // Plain text shows a prompt holding angle brackets as written and not as rich text.
    Prompt->setTextFormat(Qt::PlainText);
    top->addWidget(icon);
    top->addWidget(Prompt, 1);
    root->addLayout(top);
    List = new QListWidget(this);
    List->setObjectName(QStringLiteral("Computers"));
    const QIcon pc = style()->standardIcon(QStyle::SP_ComputerIcon);
    for (const QString& c : computers)
        new QListWidgetItem(pc, c, List);
    root->addWidget(List, 1);
    auto* buttons = new QDialogButtonBox(this);
    OKBtn = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    CancelBtn = buttons->addButton(QStringLiteral("ｷｬﾝｾﾙ"), QDialogButtonBox::RejectRole);
    OKBtn->setDefault(true);
    root->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(List, &QListWidget::itemSelectionChanged, this,
            [this] { OKBtn->setEnabled(!ComputerName().isEmpty()); });
    connect(List, &QListWidget::itemActivated, this, [this] { accept(); });
    // The name given before when listed, else the first one (this computer).
    const QList<QListWidgetItem*> found = List->findItems(current, Qt::MatchFixedString);
    // MatchFixedString compares whole names without regard to case, so "PC1" finds "pc1".
    if (!current.isEmpty() && !found.isEmpty())
        List->setCurrentItem(found.first());
    else if (List->count() > 0)
        List->setCurrentRow(0);
    // An empty list raises no selection signal, so the button state is set once by hand.
    OKBtn->setEnabled(!ComputerName().isEmpty());
    List->setFocus();
    resize(420, 340);
}

QString TComputerChooser::ComputerName() const
{
    // Reads the selection and not the current item, since a row can be current without being
    // selected.
    const QList<QListWidgetItem*> sel = List->selectedItems();
    return sel.isEmpty() ? QString() : sel.first()->text();
}

bool fnChooseComputer(const QString& prompt, QString& computerName)
{
    TComputerChooser dlg(prompt.isEmpty() ? QStringLiteral("コンピュータを選択して下さい") : prompt, fnKnownComputers(),
                         computerName, QApplication::activeWindow());
    // On cancel the caller's string keeps its value.
    if (dlg.exec() != QDialog::Accepted || dlg.ComputerName().isEmpty())
        return false;
    computerName = dlg.ComputerName();
    return true;
}
