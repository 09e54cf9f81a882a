#pragma once
// Where a file is read from or written to, or which folder an operation uses:
// a pick list of the places used before (kept per purpose in a section of a
// history file), an optional file name, a browse button and a button that
// forgets the places. TFileOperationBoxEx1 adds the choice between that place
// and the program's default location.

#include "ui/SDI.h"

#include <QColor>
#include <QString>
#include <QStringList>

#include <functional>

class QLabel;
class QVBoxLayout;
class QPlainTextEdit;
class TxComboBox;
class TxEdit;
class TxPlButton;
class TxRadioButton;

// The remembered places of one section: HIST1 (latest) .. HIST8.
class TFileOpHistory {
public:
    static constexpr int MaxCount = 8;

    // Reads the section (an absent file or section gives no places).
    void Load(const QString& iniFile, const QString& section);
    // The place to the front (moved when known), then the section rewritten whole.
    void Save(const QString& current);
    // Forgets everything but the current place, which is written as HIST1.
    void Clear(const QString& current);
    const QStringList& Names() const { return FNames; }

private:
    void write() const;
    QString FFile;
    QString FSection;
    QStringList FNames;
};

class TFileOperationBox : public TBSDI {
    Q_OBJECT
public:
    explicit TFileOperationBox(QWidget* parent = nullptr);
    ~TFileOperationBox() override;

    void SetPrepare(bool value);
    int ProcType = 0;  // 0 file to read, 1 file to write, 2 and 3 folder
    // The chosen folder is only read from (a backup to restore): OK checks that
    // it can be read, not that it can be written. Mode 0 always only reads.
    bool ReadOnlyPlace = false;
    bool IniRead = false;
    bool IniWrite = false;
    QString IniFolder;
    QString IniFile;
    QString IniSection;
    QString WindowTitle;
    QString MainCaption;
    QColor MainCaptionColor;
    QString FileCaption;
    QString DefaultFolder;
    QString DefaultFile;
    QString FolderHint;
    QString FileHint;
    QString DefaultExt;
    QString DefaultFileFilter;
    const QString& ResultFilePath() const { return FResultFilePath; }

    // The platform's file dialogs; tests replace them. Return false on cancel.
    std::function<bool(bool save, const QString& title, const QString& filter, const QString& folder,
                       const QString& name, QString& chosen)>
        FileDialog;

    // The filter the file dialogs get.
    QString FileFilter() const;
    // The folder the browse button starts a file dialog in.
    QString BrowseStartFolder() const;

    TxComboBox* cmbFileSelect() const { return m_cmbFileSelect; }
    TxEdit* txtFileName() const { return m_txtFileName; }
    TxPlButton* btnOK() const { return m_btnOK; }
    TxPlButton* btnCancel() const { return m_btnCancel; }
    TxPlButton* btnSansyo() const { return m_btnSansyo; }
    TxPlButton* btnHistDelete() const { return m_btnHistDelete; }
    QLabel* lblMain() const { return m_lblMain; }

    virtual void btnOKClick();
    void btnSansyoClick();
    void btnHistDeleteClick();
    void AddFolderToList(const QString& folder);

protected:
    virtual void SetDisplay();
    virtual void SetHintText();
    void showEvent(QShowEvent* e) override;
    QVBoxLayout* m_upper;
    QLabel* m_lblFileSelect;
    QLabel* m_lblFileName;
    QWidget* m_locationRow;

private:
    void LoadHistory();

    bool FPrepare = false;
    QString FResultFilePath;
    TFileOpHistory FHistory;
    QLabel* m_lblMain;
    TxComboBox* m_cmbFileSelect;
    TxEdit* m_txtFileName;
    TxPlButton* m_btnSansyo;
    TxPlButton* m_btnHistDelete;
    TxPlButton* m_btnOK;
    TxPlButton* m_btnCancel;
    QPlainTextEdit* m_hint;
    friend class TFileOperationBoxEx1;
};

class TFileOperationBoxEx1 : public TFileOperationBox {
    Q_OBJECT
public:
    explicit TFileOperationBoxEx1(QWidget* parent = nullptr);

    void SetBtnCaption1(const QString& s);
    void SetBtnCaption2(const QString& s);
    int CheckedBtn() const { return FCheckedBtn; }
    void SetCheckedBtn(int value);

    TxRadioButton* btnSelect1() const { return m_select1; }
    TxRadioButton* btnSelect2() const { return m_select2; }

    void btnOKClick() override;

protected:
    void SetHintText() override;

private:
    void btnSelect1Click();
    int FCheckedBtn = 1;
    TxRadioButton* m_select1;
    TxRadioButton* m_select2;
};
