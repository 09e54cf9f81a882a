#pragma once
// The standard message box: a title, an icon, up to 15 coloured lines (some of
// them links), up to three buttons with optional captions and an optional
// agreement check box; or a fixed message of the catalogue named by its code.
// The box sizes itself to its text.
//
// fnMessageDlgBox2 is the handler the application installs for the one message
// function (fnMessageDlg, pcInstallMessageDialog); tests keep their recorder.

#include "common/uAccMessage.h"
#include "common/uAccRecord.h"

#include <QDialog>
#include <QString>

#include <array>
#include <vector>

class QLabel;
class QPushButton;
class QWidget;
class TxCheckBox;

struct TMessage2CaptionRec {
    QString Text;       // empty = no line
    TColor Color = 0;   // $00BBGGRR
    QString LinkURL;    // not empty: the line opens this address
};

struct TMessage2InfoRec {
    int MessageType = 0;  // catalogue code; 0 = the caller's own text
    TMsgDlgType DlgType = mtCustom;
    TMsgDlgButtons DlgButtons{mbYes};
    std::array<QString, 3> DlgButtonCaption;
    int DlgButtonFocusIdx = 0;
    QString Title;
    std::array<TMessage2CaptionRec, 15> Caption;
    int Agree = 0;  // 0 none, 1 the first button follows the check box, other: shown only
    QString AgreeCaption;
    bool AgreeCheck = false;
};

// Resets the record for a kind: 0 warning, 1 error, 2 information, 3 confirmation.
void InitMessageBox2Rec(int kind, TMessage2InfoRec& rec);

// Fills the record with the catalogue message of the code and returns true; for
// 0 and for an unknown code the record is left as it is and false is returned.
bool fnTeikeiMessage2(int code, TMessage2InfoRec& rec);

// The caption and modal result of a button kind.
QString fnMessageBox2ButtonCaption(TMsgDlgBtn button);
// The buttons shown for a set: in declaration order, at most three.
std::vector<TMsgDlgBtn> fnMessageBox2Buttons(TMsgDlgButtons buttons);
// Left edges of the shown buttons of the given widths in a form of width formWidth.
std::vector<int> fnMessageBox2ButtonLefts(int formWidth, const std::vector<int>& widths);
// Index of the last non-empty line; -1 when there is none.
int fnMessageBox2LastLine(const TMessage2InfoRec& rec);
// The text Ctrl+C copies: dashes, title, dashes, then the 15 lines, each ended by CR LF.
QString fnMessageBox2ClipboardText(const TMessage2InfoRec& rec);
// Design top of label i (0..14).
int fnMessageBox2LabelTop(int index);

class TMessageBox2 : public QDialog {
    Q_OBJECT
public:
    explicit TMessageBox2(QWidget* parent = nullptr);

    void setProcType(int code) { m_procType = code; }
    const TMessage2InfoRec& MessageRec() const { return m_rec; }
    void SetMessageRec(const TMessage2InfoRec& rec);
    // Lays the box out from the record and the catalogue code (any value).
    void SetPrepare(bool value);
    void setAgreeCaption(const QString& s) { m_agreeCaption = s; }
    void setAgreeCheck(bool on) { m_agreeCheck = on; }
    bool GetAgreeCheck();

    QLabel* Label(int i) const { return m_labels[static_cast<size_t>(i)]; }
    QPushButton* Button(int i) const { return m_buttons[static_cast<size_t>(i)]; }
    TxCheckBox* AgreeBox() const { return m_agree; }
    QWidget* AgreePanel() const { return m_pnlAgree; }
    QLabel* Icon() const { return m_image; }

    // Opens the link of line i and marks it visited.
    void LinkLabelClick(int index);

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void applyCatalogue(int code);
    void setDisplay();
    int scaled(int v) const;

    bool m_prepare = false;
    int m_procType = 0;
    TMessage2InfoRec m_rec;
    std::array<QLabel*, 15> m_labels{};
    std::array<QPushButton*, 3> m_buttons{};
    int m_agreeType = 0;
    QString m_agreeCaption;
    bool m_agreeCheck = false;
    QWidget* m_pnlClient = nullptr;
    QWidget* m_pnlBottom = nullptr;
    QWidget* m_pnlAgree = nullptr;
    QLabel* m_image = nullptr;
    TxCheckBox* m_agree = nullptr;
};

// Shows the box modally and returns the modal result; rec.AgreeCheck receives
// the final state of the check box.
int ShowMessageBox2(TMessage2InfoRec& rec);

// The record fnMessageDlgBox2 shows for a request of the message function.
TMessage2InfoRec fnMessageRequestToRec(const TMessageRequest& req);
// The message function's handler built on the box.
int fnMessageDlgBox2(const TMessageRequest& req);
// Installs fnMessageDlgBox2 as the application's message dialog.
void pcInstallMessageDialog();
