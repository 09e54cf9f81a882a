/*
 * Forwards input-method events to a TKanaCapture held by pointer, so the header needs only its
 * forward declaration.
 */
#include "print/QuendrixKana.h"

#include "ui/FenmorEditLib.h"
#include "ui/xEdit.h"

TQdrKanaCapture::TQdrKanaCapture() : m_capture(std::make_unique<TKanaCapture>()) {}

// Defined here because unique_ptr needs the complete TKanaCapture to delete it.
TQdrKanaCapture::~TQdrKanaCapture() = default;

void TQdrKanaCapture::clear()
{
    m_capture->clear();
}

void TQdrKanaCapture::preedit(const QString& text)
{
    m_capture->preedit(text);
}

void TQdrKanaCapture::commit(const QString& text)
{
    m_capture->commit(text);
}

void TQdrKanaCapture::typed(const QString& text)
{
    m_capture->typed(text);
}

void TQdrKanaCapture::setReading(const QString& text)
{
    m_capture->setReading(text);
}

// Writes the first conversion back as the reading before the second, so the call changes the
// capture.
QString TQdrKanaCapture::halfWidthKana()
{
    m_capture->setReading(fnToKatakana(m_capture->reading()));
    return fnToHankaku(m_capture->reading());
}
