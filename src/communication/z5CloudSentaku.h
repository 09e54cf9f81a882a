#pragma once
// The choice of a data set's cloud-share area: a window listing the ten areas
// of the communication ID as the server describes them, where the user picks
// an area (F12), releases an in-use mark left behind (F4) or deletes an area
// whose data is no longer shared (F5). TfmDataTusin::Cloud_Sentaku and
// Cloud_Sentaku2 show it; the choice is left in the form's fields.

#include <QDialog>

class QPlainTextEdit;
class QPushButton;
class TfmDataTusin;
class TTusinAreaList;

class TCloudSentakuDlg : public QDialog {
    Q_OBJECT
public:
    explicit TCloudSentakuDlg(TfmDataTusin& form, QWidget* parent = nullptr);

    // Fills the list from the form's area table (false: no catalogue rows
    // for the operator's group, the list shows only the numbers).
    bool Fill();

    TTusinAreaList* List = nullptr;
    QPlainTextEdit* HintArea = nullptr;
    QPushButton* btnESC = nullptr;
    QPushButton* btnF1 = nullptr;
    QPushButton* btnF4 = nullptr;
    QPushButton* btnF5 = nullptr;
    QPushButton* btnF12 = nullptr;

    void ESCClick();
    void F1Click(int key);

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void reject() override;

private:
    void setCaptions();
    TfmDataTusin& FForm;
};
