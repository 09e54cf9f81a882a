/*
 * Lets the user choose a cloud-share area for a data set. Both entry methods run the same routine,
 * which resets the form's fields, fetches the area information from the server behind a small
 * checklist and then opens the window modally. In the window, buttons and function keys end in the
 * same handlers; these leave the work to the list and then bring captions and enabled states up to
 * date. An exception is shown as a message both inside the window and around the whole routine.
 * The return value does not tell whether an area was chosen; that is left in the form's fields.
 */
#include "communication/z5CloudSentaku.h"
#include "ui/SDI.h"

#include "communication/TusinLog.h"
#include "communication/z5DataTusin.h"
#include "communication/z5TusinAreaList.h"
#include "communication/z5TusinDialogs.h"

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"
#include "database/DataModule.h"
#include "platform/db/IBError.h"
#include "ui/xBackgroundWork.h"
#include "ui/z5HtmlHelp.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The pause between the steps of the checklist; the window stays painted.
void stepPause()
{
    QEventLoop loop;
    QTimer::singleShot(480, &loop, &QEventLoop::quit);
    // Clicks and keys are held back during the pause, so the user cannot start other work while
    // the checklist is up.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

} // namespace

// --- The window ---------------------------------------------------------------------------

TCloudSentakuDlg::TCloudSentakuDlg(TfmDataTusin& form, QWidget* parent) : QDialog(parent), FForm(form)
{
    pcSetDialogFrame(this);
    setObjectName(QStringLiteral("fmDataTusin"));
    setWindowTitle(QStringLiteral("クラウドシェア領域を選択"));
    auto* top = new QVBoxLayout(this);
    List = new TTusinAreaList(form, this);
    top->addWidget(List, 1);
    auto* bottom = new QHBoxLayout;
    HintArea = new QPlainTextEdit(this);
    HintArea->setObjectName(QStringLiteral("HintArea"));
    HintArea->setReadOnly(true);
    HintArea->setFocusPolicy(Qt::NoFocus);
    HintArea->setMaximumHeight(fontMetrics().height() * 5 + 12);
    HintArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    bottom->addWidget(HintArea, 1);
    top->addLayout(bottom);
    auto* keys = new QHBoxLayout;
    auto button = [this, keys](const QString& name) {
        auto* b = new QPushButton(this);
        b->setObjectName(name);
        // Push buttons in a dialog are auto-default otherwise, and Enter would press one of them.
        b->setAutoDefault(false);
        // Without focus on the buttons, the keyboard stays with the list.
        b->setFocusPolicy(Qt::NoFocus);
        keys->addWidget(b);
        return b;
    };
    btnESC = button(QStringLiteral("btnESC"));
    btnF1 = button(QStringLiteral("btnF1"));
    keys->addStretch();
    btnF4 = button(QStringLiteral("btnF4"));
    btnF5 = button(QStringLiteral("btnF5"));
    keys->addStretch();
    btnF12 = button(QStringLiteral("btnF12"));
    top->addLayout(keys);
    connect(btnESC, &QPushButton::clicked, this, [this] { ESCClick(); });
    connect(btnF1, &QPushButton::clicked, this, [this] { F1Click(Qt::Key_F1); });
    connect(btnF4, &QPushButton::clicked, this, [this] { F1Click(Qt::Key_F4); });
    connect(btnF5, &QPushButton::clicked, this, [this] { F1Click(Qt::Key_F5); });
    connect(btnF12, &QPushButton::clicked, this, [this] { F1Click(Qt::Key_F12); });
    // The signal's two flags are ignored, because setCaptions asks the list for its present state
    // itself.
    connect(List, &TTusinAreaList::KeysChanged, this, [this](bool, bool) { setCaptions(); });
    // Has to come after the list and all five buttons exist, since it uses them without a check.
    setCaptions();
    // All ten rows show without scrolling.
    List->setMinimumHeight(List->verticalHeader()->defaultSectionSize() * 10 + List->horizontalHeader()->sizeHint().height()
                           + 2 * List->frameWidth() + 2);
    resize(List->horizontalHeader()->length() + 40, sizeHint().height());
}

bool TCloudSentakuDlg::Fill()
{
    const bool filled = List->SetGridData();
    // The number is fixed, so the window opened by Cloud_Sentaku2, which works with 26, shows the
    // same title and hint.
    const TTusinAreaTitle title = fnTusinAreaTitle(25);
    // An empty caption leaves the title given in the constructor.
    if (!title.Caption.isEmpty())
        setWindowTitle(title.Caption);
    HintArea->setPlainText(QString(title.Hint).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    setCaptions();
    return filled;
}

// The enabled states set here are also what F1Click checks, so this decides for mouse and keyboard
// alike whether F4 and F5 work.
void TCloudSentakuDlg::setCaptions()
{
    const TTusinFuncCaptions c = List->Captions();
    btnESC->setText(c.Esc);
    btnF1->setText(c.F1);
    btnF4->setText(c.F4);
    btnF5->setText(c.F5);
    btnF12->setText(c.F12);
    btnF4->setEnabled(List->Keys().F4);
    btnF5->setEnabled(List->Keys().F5);
}

// When fnTusinKeyIdle finds the button's caption idle, nothing happens and the window stays open.
void TCloudSentakuDlg::ESCClick()
{
    if (fnTusinKeyIdle(btnESC->text()))
        return;
    done(QDialog::Rejected);
}

// QDialog calls this when the user closes the window by its frame, so that way out obeys the same
// idle check. ESCClick ends with done and not with reject, which would lead back here without end.
void TCloudSentakuDlg::reject()
{
    ESCClick();
}

void TCloudSentakuDlg::F1Click(int key)
{
    // No exception leaves a key's work: it is shown and the window stays.
    try {
        switch (key) {
        case Qt::Key_F1:
            if (!fnTusinKeyIdle(btnF1->text()))
                fnShowHtmlHelpFile(List->Title().HelpFile);
            break;
        case Qt::Key_F4:
            // The check is needed because a key press arrives here even while the button is
            // disabled.
            if (btnF4->isEnabled())
                List->F4Release();
            break;
        case Qt::Key_F5:
            if (btnF5->isEnabled())
                List->F5Delete();
            break;
        case Qt::Key_F12:
            // The window closes only when the list accepts the choice; otherwise the user can pick
            // again.
            if (List->F12Choose())
                done(QDialog::Accepted);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "area choice key failed:" << e.what();
        fnMessageDlg(QStringLiteral("クラウドシェアデータ処理中にエラーになりました。\r\n") + fnTusinErrorText(e), mtError, mbOK);
    }
    // Runs after a failure too, since the work may have changed the list before it threw.
    setCaptions();
}

void TCloudSentakuDlg::keyPressEvent(QKeyEvent* e)
{
    switch (e->key()) {
    case Qt::Key_Escape:
        ESCClick();
        return;
    case Qt::Key_F1:
    case Qt::Key_F4:
    case Qt::Key_F5:
    case Qt::Key_F12:
        F1Click(e->key());
        return;
    default:
        QDialog::keyPressEvent(e);
    }
}

// --- The entries ----------------------------------------------------------------------------

namespace {

// Returns 1 only when type 26 fails its first request to the server. A data set in use, a failed
// later request, an exception and a closed window all give 0, just as a finished choice does.
int32_t runChoice(TfmDataTusin& form, QWidget* owner, int32_t type, const QString& path,
                  const std::function<int32_t()>& serverInfo)
{
    form.FProcType = type;
    form.HIBPATHDAT = path;
    form.bRendou = false;
    form._DataBackupFile_2 = QStringLiteral("cpacc.fbk3");
    // Cleared before anything can fail, so that an earlier choice is not left standing when this
    // run is cancelled.
    form.FSentaku = false;
    form.FiLine = 0;
    form.FShogou.clear();
    form.FSKubun.clear();
    try {
        // Type 25 skips this request because of the order of the conditions. Type 26 asks here
        // before the checklist appears and, if that works, once more inside it.
        if (type == 26 && serverInfo() == 0)
            return 1;
        // Declared outside the block because the checklist must be gone before the choice window
        // opens, while the result is still needed.
        bool obtained = false;
        {
            // The checklist of the main step: authentication, then the areas.
            TfmWaitMess checklist(owner);
            checklist.Line(1)->setVisible(false);
            checklist.Line(4)->setVisible(false);
            checklist.Line(5)->setVisible(false);
            checklist.SetLine(2, 1, QStringLiteral("認証チェック　実行中"));
            checklist.SetLine(3, 0, QStringLiteral("クラウドシェア情報確認"));
            checklist.show();
            stepPause();
            // A true result here means that the data set is in use: the server is not asked,
            // obtained stays false and no window opens. Without a data module the check is
            // skipped.
            if (DM && DM->AccDatInConnection(1, SystemDef.SERVERNAME, path, false)) {
                fnMessageDlg(QStringLiteral("このデータは他のオペレータが使用中です。 "), mtWarning, mbOK);
            } else {
                checklist.SetLine(2, 2, QStringLiteral("認証チェック　終了"));
                checklist.SetLine(3, 1, QStringLiteral("クラウドシェア情報確認　実行中"));
                stepPause();
                // Only 1 counts as success; GetServerInfo has already shown its own message when
                // it returns 0.
                obtained = serverInfo() == 1;
            }
        }
        // Without the server's areas there is nothing to choose from (the
        // request has shown why).
        if (!obtained)
            return 0;
        TCloudSentakuDlg dlg(form, owner);
        dlg.Fill();
        dlg.exec();
    } catch (const std::exception& e) {
        qCWarning(lcTusin) << "cloud area choice failed:" << e.what();
        fnMessageDlg(QStringLiteral("クラウドシェアデータ処理中にエラーになりました。\r\n") + fnTusinErrorText(e), mtError, mbOK);
    }
    return 0;
}

} // namespace

// With type 25 the branch of runChoice that returns 1 is never taken, so callers get 0 and must
// look at the form's fields for the outcome.
int32_t TfmDataTusin::Cloud_Sentaku(const QString& SdataPath)
{
    const int32_t result = runChoice(*this, FOwner, 25, SdataPath, [this] {
        return fnRunWithProgress(FOwner, QStringLiteral("クラウドシェア情報確認"), [this] { return GetServerInfo(); });
    });
    return result;
}

// Here 1 tells the caller that the server's information could not be had at the start; after that
// point the result is 0, whether or not an area was picked.
int32_t TfmDataTusin::Cloud_Sentaku2(const QString& SdataPath)
{
    return runChoice(*this, FOwner, 26, SdataPath, [this] {
        return fnRunWithProgress(FOwner, QStringLiteral("クラウドシェア情報確認"), [this] { return GetServerInfo(); });
    });
}
