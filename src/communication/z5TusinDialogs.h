#pragma once
// The small windows of the data communication:
// - TfmTusinSettiPas: the password box that confirms deleting the data of a
//   cloud area or releasing its in-use mark (the user ticks the box and types
//   the area's password);
// - TfmWaitMess / TfmWaitMess2: the step lists shown while a transfer runs
//   (four steps of a send or receive; the single authentication line of a
//   cloud fetch);
// - TfmHikakuMess2: the yes/no box that lists how a relay folder differs from
//   the open data set before it is overwritten;
// - TTusinWaitBinder: shows the step lists of one engine run, fed from the
//   engine's step reports (which may come from a worker thread).

#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QWidget;
class TxEdit;
class TfmDataTusin;

// The check of the password box's OK: empty when the box may close, else the
// information to show (the box stays open).
QString fnTusinPasCheck(bool ticked, const QString& typed, const QString& expected, const QString& checkText);
// True when a typed character is accepted by the password edit (letters and
// digits; control keys are handled by the edit itself).
bool fnTusinPasKeyAllowed(QChar c);

class TfmTusinSettiPas : public QDialog {
    Q_OBJECT
public:
    explicit TfmTusinSettiPas(QWidget* owner = nullptr);

    // Another use of the box (the release of an in-use mark: "解除",
    // "解除処理を実行します", its hint).
    void SetTexts(const QString& caption, const QString& checkText, const QString& hint);
    // The password the typed one must equal (kept out of sight).
    void SetExpected(const QString& password);

    QCheckBox* CheckBox1 = nullptr;
    QLabel* Label16 = nullptr;
    TxEdit* txtConPasswd = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label1 = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnESC = nullptr;

    void btnOKClick();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QString FExpected;
    bool FChecking = false;
};

// Shows the password box modally (on the UI thread, also when called from a
// worker); true when the user ticked the box and typed the expected password.
bool fnShowTusinPasswordBox(QWidget* owner, const QString& caption, const QString& checkText, const QString& hint,
                            const QString& expected);

// A step list: up to five lines, each a ticked or unticked check box whose
// caption and colour tell the step's state.
class TfmWaitMess : public QDialog {
    Q_OBJECT
public:
    explicit TfmWaitMess(QWidget* owner = nullptr);

    // Line n (1-based): state 0 waiting (black, not ticked), 1 running (blue,
    // ticked, focused), 2 done (grey, ticked).
    void SetLine(int32_t n, int32_t state, const QString& caption);
    // The fifth line of a relay send followed by the management-analysis send
    // is never shown in this system; only the room for it is made.
    void SetFollowUp(bool on);
    QCheckBox* Line(int32_t n) const;
    int32_t LineCount() const { return FCount; }

protected:
    TfmWaitMess(QWidget* owner, const QStringList& captions, const QString& objectName);

private:
    void build(const QStringList& captions);
    std::array<QCheckBox*, 5> FLines{};
    int32_t FCount = 0;
};

class TfmWaitMess2 : public TfmWaitMess {
    Q_OBJECT
public:
    explicit TfmWaitMess2(QWidget* owner = nullptr);
};

class TfmHikakuMess2 : public QDialog {
    Q_OBJECT
public:
    explicit TfmHikakuMess2(QWidget* owner = nullptr);

    QLabel* Label1 = nullptr;  // "中継サーバーに下記相違点のあるデータが存在します。"
    QLabel* Label2 = nullptr;  // "このまま送信して上書きしてもいいですか？"
    QLabel* Label3 = nullptr;  // password differs
    QLabel* Label4 = nullptr;  // company differs
    QLabel* Label5 = nullptr;  // current company (blue)
    QLabel* Label6 = nullptr;  // relay company (maroon)
    QLabel* Label7 = nullptr;  // period differs
    QLabel* Label8 = nullptr;  // current period (blue)
    QLabel* Label9 = nullptr;  // relay period (maroon)
    QPushButton* Button1 = nullptr;  // はい
    QPushButton* Button2 = nullptr;  // いいえ

    // True only when はい was chosen: closing the box any other way keeps the
    // folder's data (nothing is overwritten without a clear yes).
    bool Answer() const { return FAnswer; }

private:
    bool FAnswer = false;
};

// Shows the step lists of one engine run of `form`: step 0 (the cloud
// authentication) in a TfmWaitMess2, steps 1 to 4 in a TfmWaitMess. Step
// reports from a worker thread are passed to the UI thread. The windows and
// the form's step report are put back when the binder goes.
class TTusinWaitBinder {
public:
    TTusinWaitBinder(TfmDataTusin& form, QWidget* owner);
    ~TTusinWaitBinder();
    TTusinWaitBinder(const TTusinWaitBinder&) = delete;
    TTusinWaitBinder& operator=(const TTusinWaitBinder&) = delete;

    TfmWaitMess* Steps() const { return FSteps; }
    TfmWaitMess2* Auth() const { return FAuth; }

private:
    void show(int32_t step, int32_t state, const QString& caption);

    TfmDataTusin& FForm;
    QPointer<QWidget> FOwner;
    QPointer<TfmWaitMess> FSteps;
    QPointer<TfmWaitMess2> FAuth;
    std::function<void(int32_t, int32_t, const QString&)> FKeep;
};
