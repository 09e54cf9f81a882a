#pragma once
// The one message-dialog function of the system.
//
// Every message the user must see goes through fnMessageDlg. The dialog layer
// installs the real dialog with fnSetMessageHandler; until it does, the default
// handler writes the text to stderr and answers with the default button, so
// nothing ever blocks. Tests install a recorder (tests/support/MessageRecorder).
// A "\r" in a message text is a line break.
//
// The application-terminate request (the platform's Application.Terminate) is
// replaceable in the same way: by default it asks the running event loop to
// exit once the current event has been handled; the caller's code after the
// request still runs.

#include <QString>

#include <cstdint>
#include <functional>
#include <initializer_list>

// Icon kind of a message dialog, in the platform's declaration order.
enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// The standard buttons, in the platform's declaration order.
enum TMsgDlgBtn : std::uint8_t {
    mbYes, mbNo, mbOK, mbCancel, mbAbort, mbRetry, mbIgnore, mbAll, mbNoToAll, mbYesToAll, mbHelp, mbClose
};

// A set of buttons (16 bits, one per TMsgDlgBtn).
class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(TMsgDlgBtn b) : m_bits(bit(b)) {}
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> list)
    {
        for (TMsgDlgBtn b : list)
            m_bits |= bit(b);
    }
    static constexpr TMsgDlgButtons fromBits(std::uint16_t bits)
    {
        TMsgDlgButtons s;
        s.m_bits = static_cast<std::uint16_t>(bits & 0x0FFF);
        return s;
    }

    constexpr bool contains(TMsgDlgBtn b) const { return (m_bits & bit(b)) != 0; }
    constexpr bool isEmpty() const { return m_bits == 0; }
    constexpr std::uint16_t bits() const { return m_bits; }
    constexpr TMsgDlgButtons& include(TMsgDlgBtn b) { m_bits |= bit(b); return *this; }
    constexpr TMsgDlgButtons& exclude(TMsgDlgBtn b) { m_bits &= static_cast<std::uint16_t>(~bit(b)); return *this; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr std::uint16_t bit(TMsgDlgBtn b) { return static_cast<std::uint16_t>(1u << b); }
    std::uint16_t m_bits = 0;
};

constexpr TMsgDlgButtons mbOKCancel{mbOK, mbCancel};
constexpr TMsgDlgButtons mbYesNo{mbYes, mbNo};
constexpr TMsgDlgButtons mbYesNoCancel{mbYes, mbNo, mbCancel};

// Modal results of a dialog.
constexpr int mrNone = 0;
constexpr int mrOk = 1;
constexpr int mrCancel = 2;
constexpr int mrAbort = 3;
constexpr int mrRetry = 4;
constexpr int mrIgnore = 5;
constexpr int mrYes = 6;
constexpr int mrNo = 7;
constexpr int mrClose = 8;
constexpr int mrHelp = 9;
constexpr int mrAll = 12;
constexpr int mrNoToAll = 13;
constexpr int mrYesToAll = 14;

// The modal result a button gives (mbHelp gives 0: it does not close the dialog).
int fnModalResultOf(TMsgDlgBtn button);
// The button focused when the dialog opens: OK when present, else Yes, else the
// first button in declaration order. Returns false for an empty set.
bool fnDefaultButton(TMsgDlgButtons buttons, TMsgDlgBtn& button);
// The modal result of the default button; mrNone for an empty set.
int fnDefaultModalResult(TMsgDlgButtons buttons);

// What a message handler is asked to show.
struct TMessageRequest {
    QString Text;                 // "\r" (or CR LF) separates lines
    TMsgDlgType DlgType = mtInformation;
    TMsgDlgButtons Buttons;
    int HelpContext = 0;
    QString Title;                // the box's caption; empty: the kind's own
};

using TMessageHandler = std::function<int(const TMessageRequest&)>;
using TTerminateHandler = std::function<void()>;

// Shows a message modally and returns the modal result of the button pressed.
int fnMessageDlg(const QString& text, TMsgDlgType dlgType, TMsgDlgButtons buttons, int helpContext = 0);
// The same under a caption of the caller's (an empty one keeps the kind's).
int fnMessageDlgTitled(const QString& text, const QString& title, TMsgDlgType dlgType, TMsgDlgButtons buttons);

// Installs a handler; an empty handler restores the default. Returns the handler
// that was installed before (empty when it was the default).
TMessageHandler fnSetMessageHandler(TMessageHandler handler);

// Asks the application to end (the platform's Application.Terminate).
void pcApplicationTerminate();

// Installs the terminate handler; an empty handler restores the default.
// Returns the previous one (empty when it was the default).
TTerminateHandler fnSetTerminateHandler(TTerminateHandler handler);

// The text of a message with its line breaks in "\n" form (for logs and consoles).
QString fnMessageTextToLines(const QString& text);
