#pragma once
// Replaces the message dialog and the terminate request for the lifetime of the
// object: every message is recorded and answered with a scripted result (or the
// default button's result when nothing is scripted, as Enter would); terminate requests are
// counted. The previous handlers come back on destruction.

#include "common/uAccMessage.h"

#include <QString>

#include <deque>
#include <functional>
#include <vector>

class MessageRecorder {
public:
    struct Entry {
        TMsgDlgType DlgType = mtInformation;
        QString Text;
        TMsgDlgButtons Buttons;
        int HelpContext = 0;
        QString Title;  // empty: the kind's own caption
        TMsgDlgBtn Default = mbOK;  // the button focused when the box opens (Enter)
    };

    MessageRecorder();
    ~MessageRecorder();
    MessageRecorder(const MessageRecorder&) = delete;
    MessageRecorder& operator=(const MessageRecorder&) = delete;

    // Queues the answer to the next message (first in, first out).
    void answer(int modalResult);
    // Called with each message while its box is up, before it is answered:
    // what happens in the world while the user reads the box.
    void whileShown(std::function<void(const Entry&)> act) { m_whileShown = std::move(act); }

    const std::vector<Entry>& messages() const { return m_messages; }
    int count() const { return static_cast<int>(m_messages.size()); }
    const Entry& last() const;
    int terminateRequests() const { return m_terminates; }
    void clear();

private:
    std::vector<Entry> m_messages;
    std::deque<int> m_answers;
    std::function<void(const Entry&)> m_whileShown;
    int m_terminates = 0;
    TMessageHandler m_prevMessage;
    TTerminateHandler m_prevTerminate;
};
