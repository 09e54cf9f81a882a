/*
 * Installs handlers that capture `this` and hands the previous ones back in the destructor, so
 * recorders whose lifetimes overlap must go in reverse order of creation. Each message is recorded
 * first, then passed to the hook, then answered from the queue or with the default result.
 */
#include "MessageRecorder.h"

#include "common/uAccMessageDefault.h"

#include <stdexcept>

MessageRecorder::MessageRecorder()
{
    m_prevMessage = fnSetMessageHandler([this](const TMessageRequest& req) {
        TMsgDlgBtn def = mbOK;
        fnRequestDefaultButton(req, def);
        m_messages.push_back(Entry{req.DlgType, req.Text, req.Buttons, req.HelpContext, req.Title, def});
        if (m_whileShown) {
            // A copy, since the hook may cause another message, and the growing vector would then
            // move the entry it was given.
            const Entry shown = m_messages.back();
            m_whileShown(shown);
        }
        if (!m_answers.empty()) {
            const int r = m_answers.front();
            m_answers.pop_front();
            return r;
        }
        return fnRequestDefaultResult(req);
    });
    m_prevTerminate = fnSetTerminateHandler([this] { ++m_terminates; });
}

MessageRecorder::~MessageRecorder()
{
    fnSetMessageHandler(std::move(m_prevMessage));
    fnSetTerminateHandler(std::move(m_prevTerminate));
}

void MessageRecorder::answer(int modalResult)
{
    m_answers.push_back(modalResult);
}

const MessageRecorder::Entry& MessageRecorder::last() const
{
    if (m_messages.empty())
        throw std::logic_error("MessageRecorder: no message was shown");
    return m_messages.back();
}

void MessageRecorder::clear()
{
    m_messages.clear();
    m_answers.clear();
    m_whileShown = nullptr;
    m_terminates = 0;
}
