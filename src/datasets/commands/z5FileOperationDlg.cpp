/*
 * Asks the user for a folder, or for a folder plus a file name, and keeps the folders used before
 * in an INI section. The texts, ProcType and default values must be in place before SetPrepare,
 * which copies them into the widgets and fills the folder list from TFileOpHistory. Browsing only
 * changes what the widgets show; the OK handler checks the place, builds FResultFilePath, records
 * the folder and closes the dialog. TFileOperationBoxEx1 adds two radio buttons, the second of
 * which bypasses the folder choice altogether.
 */
#include "datasets/commands/z5FileOperationDlg.h"

#include "common/uAccFunction.h"
#include "common/uAccFunction2.h"
#include "common/uAccMessage.h"
#include "platform/os/FileOps.h"
#include "ui/xComboBox.h"
#include "ui/xEdit.h"
#include "ui/xPlButton.h"
#include "ui/xRadioButton.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>
#include <QVBoxLayout>

Q_LOGGING_CATEGORY(lcFileOp, "nv.datasets.fileop")

// --- History -------------------------------------------------------------------

void TFileOpHistory::Load(const QString& iniFile, const QString& section)
{
    // The file and section are remembered because write() has no other source for them; a history
    // that was never loaded stays in memory only.
    FFile = iniFile;
    FSection = section;
    FNames.clear();
    const QString text = IniReadSection(iniFile, section);
    for (const QString& line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
        // Only the first equals sign separates key and value, so a folder name may contain one
        // itself. The keys are ignored: the order of the lines in the section is the order of the
        // list.
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq >= 0)
            FNames << line.mid(eq + 1);
    }
}

// Rewrites the section from FNames, newest first, numbered from 1: the names /a and /b become
// HIST1=/a and HIST2=/b. Names beyond MaxCount stay in FNames but are not written.
void TFileOpHistory::write() const
{
    if (FFile.isEmpty() || FSection.isEmpty())
        return;
    QStringList lines;
    for (int i = 0; i < FNames.size() && i < MaxCount; ++i)
        lines << QStringLiteral("HIST%1=%2").arg(i + 1).arg(FNames[i]);
    // The INI file's folder may not exist yet on a first save.
    QDir().mkpath(QFileInfo(FFile).absolutePath());
    IniWriteSection(FFile, FSection, lines);
}

// Moves the name to the front instead of adding it twice: with A, B, C in the list, saving B gives
// B, A, C. The list is written at once.
void TFileOpHistory::Save(const QString& current)
{
    FNames.removeAll(current);
    FNames.prepend(current);
    write();
}

// The current folder survives the deletion, so the section ends up with one entry rather than
// none.
void TFileOpHistory::Clear(const QString& current)
{
    FNames.clear();
    Save(current);
}

// --- Dialog --------------------------------------------------------------------

namespace {

TxPlButton* plButton(QWidget* parent, const QString& name, const QString& caption)
{
    auto* b = new TxPlButton(parent);
    b->setObjectName(name);
    b->CaptionA().setCaption(caption);
    b->setMinimumSize(80, 26);
    return b;
}

// A place only read from (a backup to restore): anything but the system's
// root that, where it is there, is a folder that can be listed. A read-only
// medium, a mount point or the home folder is fine to read from.
bool mayReadFrom(const QString& folder)
{
    // The root test works on the canonical form, so another spelling of the root is judged by what
    // it resolves to.
    const QString p = platform::fileops::canonicalize(folder);
    if (p.isEmpty() || p == QLatin1String("/"))
        return false;
    const QFileInfo fi(p);
    // Listing a folder needs the read right and entering it the execute right, so both are
    // required. A path that does not exist passes here and is left for the later read to report;
    // an existing path that is a plain file is refused.
    return !fi.exists() || (fi.isDir() && fi.permission(QFile::ReadUser | QFile::ExeUser));
}

} // namespace

TFileOperationBox::TFileOperationBox(QWidget* parent) : TBSDI(parent, bsDialog)
{
    setObjectName(QStringLiteral("FileOperationBox"));
    MenuMin = false;
    MultiShow = false;
    FormSize = false;
    Zoom = false;
    // Only a default: LoadHistory reads IniFolder when the display is set up, so another folder
    // has to be assigned before SetPrepare.
    IniFolder = SystemDef.INI;
    MainCaptionColor = palette().color(QPalette::WindowText);
    auto* top = new QVBoxLayout(this);
    // Kept as a member because TFileOperationBoxEx1 places its radio buttons in this layout by
    // position: the main label is item 0 and the location row item 1.
    m_upper = new QVBoxLayout;
    m_lblMain = new QLabel(this);
    m_lblMain->setObjectName(QStringLiteral("lblMain"));
    m_lblMain->setWordWrap(true);
    m_upper->addWidget(m_lblMain);
    m_locationRow = new QWidget(this);
    auto* loc = new QVBoxLayout(m_locationRow);
    loc->setContentsMargins(0, 0, 0, 0);
    m_lblFileSelect = new QLabel(QStringLiteral("保存先の場所:"), m_locationRow);
    loc->addWidget(m_lblFileSelect);
    auto* row = new QHBoxLayout;
    m_cmbFileSelect = new TxComboBox(m_locationRow);
    m_cmbFileSelect->setObjectName(QStringLiteral("cmbFileSelect"));
    m_cmbFileSelect->setStyle(csOwnerDrawFixed);
    // Nothing can be typed here, so the folder is always one from the history, DefaultFolder or
    // one picked by browsing.
    m_cmbFileSelect->setEditable(false);
    m_cmbFileSelect->setMaxVisibleItems(10);
    m_cmbFileSelect->setDropDownWidth(500);
    row->addWidget(m_cmbFileSelect, 1);
    m_btnSansyo = plButton(m_locationRow, QStringLiteral("btnSansyo"), QStringLiteral("参照"));
    m_btnSansyo->setToolTip(QStringLiteral("ﾌｧｲﾙ選択ﾀﾞｲｱﾛｸﾞを開きます。"));
    m_btnHistDelete = plButton(m_locationRow, QStringLiteral("btnHistDelete"), QStringLiteral("履歴削除"));
    row->addWidget(m_btnSansyo);
    row->addWidget(m_btnHistDelete);
    loc->addLayout(row);
    auto* nameRow = new QHBoxLayout;
    m_lblFileName = new QLabel(QStringLiteral("ファイル名:"), m_locationRow);
    m_txtFileName = new TxEdit(m_locationRow);
    m_txtFileName->setObjectName(QStringLiteral("txtFileName"));
    nameRow->addWidget(m_lblFileName);
    nameRow->addWidget(m_txtFileName, 1);
    loc->addLayout(nameRow);
    m_upper->addWidget(m_locationRow);
    top->addLayout(m_upper);
    top->addStretch();
    auto* bottom = new QHBoxLayout;
    m_hint = new QPlainTextEdit(this);
    m_hint->setObjectName(QStringLiteral("HintArea"));
    m_hint->setReadOnly(true);
    m_hint->setMaximumHeight(60);
    bottom->addWidget(m_hint, 1);
    m_btnOK = plButton(this, QStringLiteral("btnOK"), QStringLiteral("OK"));
    m_btnCancel = plButton(this, QStringLiteral("btnCancel"), QStringLiteral("キャンセル"));
    bottom->addWidget(m_btnOK);
    bottom->addWidget(m_btnCancel);
    top->addLayout(bottom);
    HintObject = m_hint;
    Child_OKButton = m_btnOK;
    connect(m_btnOK, &TxPlButton::clicked, this, [this] { btnOKClick(); });
    connect(m_btnCancel, &TxPlButton::clicked, this, [this] { done(mrCancel); });
    connect(m_btnSansyo, &TxPlButton::clicked, this, [this] { btnSansyoClick(); });
    connect(m_btnHistDelete, &TxPlButton::clicked, this, [this] { btnHistDeleteClick(); });
    resize(475, 267);
    InitFlg = true;
}

TFileOperationBox::~TFileOperationBox() = default;

// Call this once the dialog's fields are set, since later changes to them do not reach the widgets
// by themselves. The display is set up whatever the value is; the value itself is only stored.
void TFileOperationBox::SetPrepare(bool value)
{
    FPrepare = value;
    SetDisplay();
    FirstTimeFlg = false;
}

void TFileOperationBox::SetHintText()
{
    m_cmbFileSelect->setToolTip(FolderHint);
    m_btnSansyo->setToolTip(FolderHint);
    m_btnHistDelete->setToolTip(QStringLiteral("履歴を削除します。|履歴を削除します。"));
    m_txtFileName->setToolTip(FileHint);
    m_btnOK->setToolTip(QStringLiteral("処理を確定します。"));
    m_btnCancel->setToolTip(QStringLiteral("処理をキャンセルします。"));
    m_hint->setPlainText(fnHintLongPart(FolderHint));
}

// Fills the list with the history first and DefaultFolder last, then selects the first entry. With
// /a and /b in the history and /c as default, the list is /a, /b, /c and /a is selected;
// DefaultFolder is preselected only if it leads the history or the history is empty.
void TFileOperationBox::LoadHistory()
{
    m_cmbFileSelect->clear();
    // If one of the three is empty, the history is not loaded, and on a new dialog a later Save
    // then writes nothing.
    if (!IniFolder.isEmpty() && !IniFile.isEmpty() && !IniSection.isEmpty()) {
        FHistory.Load(QDir(IniFolder).filePath(IniFile), IniSection);
        m_cmbFileSelect->addItems(FHistory.Names());
    }
    if (!DefaultFolder.isEmpty() && m_cmbFileSelect->findText(DefaultFolder, Qt::MatchExactly) < 0)
        m_cmbFileSelect->addItem(DefaultFolder);
    if (m_cmbFileSelect->count() > 0)
        m_cmbFileSelect->setCurrentIndex(0);
}

void TFileOperationBox::SetDisplay()
{
    SetHintText();
    // ProcType 0 opens a file and 1 saves one; with other values only a folder is chosen and the
    // file name is hidden and cleared.
    const bool file = ProcType == 0 || ProcType == 1;
    m_lblFileName->setVisible(file);
    m_txtFileName->setVisible(file);
    m_txtFileName->setText(file ? DefaultFile : QString());
    m_btnHistDelete->setVisible(IniWrite);
    setWindowTitle(WindowTitle);
    m_lblMain->setText(MainCaption);
    QPalette p = m_lblMain->palette();
    p.setColor(QPalette::WindowText, MainCaptionColor);
    m_lblMain->setPalette(p);
    m_lblFileSelect->setText(FileCaption);
    LoadHistory();
}

void TFileOperationBox::showEvent(QShowEvent* e)
{
    TBSDI::showEvent(e);
    // The name field is hidden when only a folder is chosen, and disabled while the extended
    // dialog's default location is selected; the focus then goes to the folder list.
    if (m_txtFileName->isVisible() && m_txtFileName->isEnabled())
        m_txtFileName->setFocus();
    else
        m_cmbFileSelect->setFocus();
}

QString TFileOperationBox::FileFilter() const
{
    QString filter;
    // Both spellings are listed because file names may be compared by case: a filter text Data
    // with extension bak gives "Data (*.bak *.BAK)". The double semicolon is Qt's separator
    // between filters, and the entry for all files always follows.
    if (!DefaultFileFilter.isEmpty() && !DefaultExt.isEmpty())
        filter = QStringLiteral("%1 (*.%2 *.%3);;").arg(DefaultFileFilter, DefaultExt.toLower(), DefaultExt.toUpper());
    return filter + QStringLiteral("すべてのﾌｧｲﾙ(*.*) (*)");
}

QString TFileOperationBox::BrowseStartFolder() const
{
    // Saving always starts browsing in DefaultFolder, whatever the list shows. Otherwise the
    // selected folder is used as long as it still exists; a history entry whose folder is gone
    // falls back to DefaultFolder.
    if (ProcType == 1)
        return DefaultFolder;
    const QString current = fnExcludeDelim(m_cmbFileSelect->currentText());
    return current.isEmpty() || !QFileInfo(current).isDir() ? DefaultFolder : current;
}

// A folder already listed is selected where it stands, a new one goes to the top. FHistory is not
// touched: a folder browsed to and then cancelled is not remembered.
void TFileOperationBox::AddFolderToList(const QString& folder)
{
    int i = m_cmbFileSelect->findText(folder, Qt::MatchExactly);
    if (i < 0) {
        m_cmbFileSelect->insertItem(0, folder);
        i = 0;
    }
    m_cmbFileSelect->setCurrentIndex(i);
}

void TFileOperationBox::btnSansyoClick()
{
    if (ProcType == 0 || ProcType == 1) {
        QString name = fnTrimSpace(m_txtFileName->text());
        if (name.isEmpty())
            name = DefaultFile;
        QString chosen;
        bool ok = false;
        // When FileDialog is set it replaces Qt's dialogs and reports acceptance itself, with the
        // path in chosen.
        if (FileDialog) {
            ok = FileDialog(ProcType == 1, QStringLiteral("ファイルの選択"), FileFilter(), BrowseStartFolder(), name, chosen);
        } else {
            const QString start = QDir(BrowseStartFolder()).filePath(name);
            chosen = ProcType == 1 ? QFileDialog::getSaveFileName(this, QStringLiteral("ファイルの選択"), start, FileFilter())
                                   : QFileDialog::getOpenFileName(this, QStringLiteral("ファイルの選択"), start, FileFilter());
            // Qt's file dialogs return an empty string when cancelled.
            ok = !chosen.isEmpty();
        }
        if (!ok)
            return;
        const QFileInfo fi(chosen);
        // Removing the delimiter from the root leaves nothing, so the root is entered as a slash
        // rather than as an empty item.
        AddFolderToList(fnExcludeDelim(fi.absolutePath()) == QString() ? QStringLiteral("/") : fi.absolutePath());
        m_txtFileName->setText(fi.fileName());
        return;
    }
    // The variable serves both ways: it goes in as the current folder and is read back as the
    // chosen one.
    QString folder = m_cmbFileSelect->currentText();
    if (fnSelectFolder(QStringLiteral("フォルダの選択"), folder, 1))
        AddFolderToList(fnExcludeDelim(folder).isEmpty() ? folder : fnExcludeDelim(folder));
}

void TFileOperationBox::btnOKClick()
{
    // The refusals below return without calling done, so the dialog stays open with no result and
    // the user can correct the input.
    setResult(mrNone);
    const QString name = fnTrimSpace(m_txtFileName->text());
    if ((ProcType == 0 || ProcType == 1) && name.isEmpty()) {
        fnMessageDlg(QStringLiteral("ファイル名を入力または[参照]ボタンより選択して下さい。\r"), mtInformation, mbYes);
        return;
    }
    QString folder = m_cmbFileSelect->currentText();
    if (folder.isEmpty())
        return;
    // A place written to: root, the system's own folders, the program's
    // folder and any folder the user cannot write into are refused, and the
    // Documents folder is offered in their place. A place only read from is
    // refused only when it is the root or cannot be read, in words of its
    // own: what is read (a backup, a file) lies in the place chosen, never in
    // Documents, so another place is left to the user.
    const bool readOnly = ProcType == 0 || ReadOnlyPlace;
    const QString program = fnExcludeDelim(SystemDef.EXEPATH);
    const QString chosen = QDir::cleanPath(folder);
    // The slash added before the prefix test keeps siblings apart: with the program in /opt/app,
    // /opt/app/data is caught but /opt/app2 is not. Both paths are cleaned first so that a
    // trailing or doubled slash does not defeat the comparison.
    if (!readOnly && !program.isEmpty() && (chosen == QDir::cleanPath(program) || chosen.startsWith(QDir::cleanPath(program) + QLatin1Char('/')))) {
        if (fnMessageDlg(QStringLiteral("この場所に保存するアクセス許可がありません。\r管理者に連絡してアクセス許可を取得してください。\r\r"
                                        "代わりに［ドキュメント］フォルダに保存しますか？"),
                         mtWarning, mbYesNo) != mrYes)
            return;
        // The Documents folder still has to pass fnCheckUacFolder below, like any other place
        // written to.
        folder = fnGetMyDocumentsDir();
    }
    if (!readOnly) {
        if (!fnCheckUacFolder(folder))
            return;
    } else if (mayReadFrom(folder)) {
        folder = fnIncludeDelim(folder);
    } else {
        fnMessageDlg(QStringLiteral("この場所を読み込むことができません。\r他の場所を選択して下さい。"), mtWarning, mbOK);
        return;
    }
    // The folder may or may not end in a delimiter by now, so it is removed before the slash is
    // added: /data/ and a.bak give /data/a.bak. Without a file name the folder is returned as it
    // stands.
    if (ProcType == 0 || ProcType == 1)
        FResultFilePath = fnExcludeDelim(folder) + QLatin1Char('/') + name;
    else
        FResultFilePath = folder;
    if (IniWrite) {
        try {
            // The history takes the entry selected in the list, not the result: if Documents was
            // accepted in its place, the folder originally chosen is what is remembered.
            FHistory.Save(m_cmbFileSelect->currentText());
        } catch (const std::exception& e) {
            // A history that cannot be written does not stop the operation; the result is already
            // set and the dialog still closes with OK.
            qCWarning(lcFileOp) << "the folder history could not be written:" << e.what();
        }
    }
    done(mrOk);
}

void TFileOperationBox::btnHistDeleteClick()
{
    if (fnMessageDlg(QStringLiteral("履歴を削除します。よろしいですか？"), mtConfirmation, mbOKCancel) != mrOk)
        return;
    // Must be read before the list is cleared, which would lose the selected text. It then becomes
    // the only entry both in the list and in the stored history.
    const QString current = m_cmbFileSelect->currentText();
    m_cmbFileSelect->clear();
    m_cmbFileSelect->addItem(current);
    m_cmbFileSelect->setCurrentIndex(0);
    try {
        FHistory.Clear(current);
    } catch (const std::exception& e) {
        qCWarning(lcFileOp) << "the folder history could not be written:" << e.what();
    }
}

// --- With the default location ------------------------------------------------------

TFileOperationBoxEx1::TFileOperationBoxEx1(QWidget* parent) : TFileOperationBox(parent)
{
    m_select1 = new TxRadioButton(QStringLiteral("ファイルの場所を選択する"), this);
    m_select1->setObjectName(QStringLiteral("btnSelect1"));
    m_select2 = new TxRadioButton(QStringLiteral("既定の場所から実行する"), this);
    m_select2->setObjectName(QStringLiteral("btnSelect2"));
    // Position 1 puts the first button between the main label and the location row it governs; the
    // second goes below that row.
    m_upper->insertWidget(1, m_select1);
    m_upper->addWidget(m_select2);
    // Both buttons share one handler, as it looks at the state of m_select1 and not at which
    // button was clicked.
    connect(m_select1, &QRadioButton::clicked, this, [this] { btnSelect1Click(); });
    connect(m_select2, &QRadioButton::clicked, this, [this] { btnSelect1Click(); });
    FCheckedBtn = 1;
    m_select1->setChecked(true);
    resize(495, 327);
}

void TFileOperationBoxEx1::SetBtnCaption1(const QString& s) { m_select1->setText(s); }
void TFileOperationBoxEx1::SetBtnCaption2(const QString& s) { m_select2->setText(s); }

void TFileOperationBoxEx1::SetCheckedBtn(int value)
{
    FCheckedBtn = value;
    // Qt does not let the checked button of an exclusive group be unchecked by code, so
    // exclusiveness is lifted while both states are set. A value other than 1 or 2 therefore
    // really leaves both unchecked, and OK then does nothing until one is chosen.
    m_select1->setAutoExclusive(false);
    m_select2->setAutoExclusive(false);
    m_select1->setChecked(value == 1);
    m_select2->setChecked(value == 2);
    m_select1->setAutoExclusive(true);
    m_select2->setAutoExclusive(true);
    // Setting the state by code does not emit clicked, so the location fields have to be brought
    // into line here.
    btnSelect1Click();
}

// Enables the location fields only while the first button is checked; their contents are kept, so
// switching back restores the earlier choice.
void TFileOperationBoxEx1::btnSelect1Click()
{
    const bool on = m_select1->isChecked();
    m_lblFileSelect->setEnabled(on);
    cmbFileSelect()->setEnabled(on);
    btnSansyo()->setEnabled(on);
    btnHistDelete()->setEnabled(on);
    m_lblFileName->setEnabled(on);
    txtFileName()->setEnabled(on);
}

void TFileOperationBoxEx1::SetHintText()
{
    TFileOperationBox::SetHintText();
    m_select1->setToolTip(QStringLiteral("選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。|選択した場所に保存されているﾃﾞｰﾀを復元する場合に選択します。"));
    m_select2->setToolTip(QStringLiteral("ｼｽﾃﾑが随所で行う自動ﾊﾞｯｸｱｯﾌﾟﾃﾞｰﾀを復元し、ﾃﾞｰﾀを元に戻す場合に選択します。|"
                                         "「仕訳の全削除」、「仕訳のｲﾝﾎﾟｰﾄ」は処理実行時に実行前ﾃﾞｰﾀをﾊﾞｯｸｱｯﾌﾟするように設定されています。\r\n"
                                         "［OK］を押すと現在のﾃﾞｰﾀをこれらの処理を実行する前の状態に戻す事ができます。\r\n"
                                         "尚、ﾊﾞｯｸｱｯﾌﾟを取らずにこれらの処理を実行することも出来ますので、確実に実行前の状態に戻せるとは限りません。"));
}

// FCheckedBtn follows the user's clicks only here, so it is to be read after the dialog has
// closed. With the first button the base class checks the place and may keep the dialog open. With
// the second the dialog closes at once: no place is checked, no history saved and FResultFilePath
// not set, so the caller must look at FCheckedBtn before using the path.
void TFileOperationBoxEx1::btnOKClick()
{
    if (m_select1->isChecked()) {
        FCheckedBtn = 1;
        TFileOperationBox::btnOKClick();
    } else if (m_select2->isChecked()) {
        FCheckedBtn = 2;
        done(mrOk);
    }
}
