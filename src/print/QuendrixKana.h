#pragma once
// The input-method reading of the print library's edit control. It wraps the
// dialog layer's reading capture in a unit of its own, because the print
// library's key-style names differ from the dialog layer's.

#include <QString>

#include <memory>

class TKanaCapture;

class TQdrKanaCapture {
public:
    TQdrKanaCapture();
    ~TQdrKanaCapture();
    TQdrKanaCapture(const TQdrKanaCapture&) = delete;
    TQdrKanaCapture& operator=(const TQdrKanaCapture&) = delete;

    void clear();
    void preedit(const QString& text);
    void commit(const QString& text);
    void typed(const QString& text);
    void setReading(const QString& text);
    // The reading in half-width katakana.
    QString halfWidthKana();

private:
    std::unique_ptr<TKanaCapture> m_capture;
};
