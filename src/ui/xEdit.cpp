/*
 * A line edit that limits its text by bytes, filters pastes and gathers the kana reading of what
 * is typed. Typed characters and pastes go through fnInsertWithinBytes(), while input method
 * commits are shortened in inputMethodEvent() by the same measure. TKanaCapture listens beside
 * this: the preedit text is noted first, and the commit then decides what joins the reading. A
 * focus-in starts a new reading.
 */
#include "ui/xEdit.h"

#include "platform/text/TextMetrics.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>

#include <memory>

void TKanaCapture::preedit(const QString& text)
{
    if (!text.isEmpty() && fnIsKanaText(text))
        m_lastKanaPreedit = text;
}

// For a preedit とうきょう converted to 東京, the commit is not kana, so the noted とうきょう joins the
// reading. An empty commit, as sent with mere preedit changes, returns early and keeps the note.
void TKanaCapture::commit(const QString& text)
{
    if (text.isEmpty())
        return;
    if (fnIsKanaText(text))
        m_reading += text;
    else
        m_reading += m_lastKanaPreedit;
    // A later commit must not add the same reading again.
    m_lastKanaPreedit.clear();
}

void TKanaCapture::typed(const QString& text)
{
    for (QChar c : text)
        if (c.unicode() >= 32)
            m_reading += c;
}

// Replaces the selection, or inserts at the cursor, with as much of text as fits, and returns that
// part. A maxBytes of 0 or less means no byte limit; the character limit holds in both cases.
QString fnInsertWithinBytes(QLineEdit* edit, const QString& text, int maxBytes)
{
    QString current = edit->text();
    int pos = edit->cursorPosition();
    if (edit->hasSelectedText()) {
        pos = edit->selectionStart();
        current.remove(pos, edit->selectedText().size());
    }
    QString part = text;
    if (maxBytes > 0) {
        // The room is measured after the selection is gone: with limit 10, 6 bytes of text and 2
        // of them selected, 10 - 4 = 6 bytes may go in.
        const int room = maxBytes - platform::ansiByteLength(current);
        part = room > 0 ? platform::leftAnsiBytes(text, room) : QString();
    }
    if (edit->maxLength() > 0 && current.size() + part.size() > edit->maxLength())
        part = platform::leftCodePoints(part, qMax(0, edit->maxLength() - int(current.size())));
    edit->setText(current.left(pos) + part + current.mid(pos));
    // setText() leaves the cursor at the end, so it is moved back behind the inserted part.
    edit->setCursorPosition(pos + part.size());
    return part;
}

TxEdit::TxEdit(QWidget* parent) : QLineEdit(parent)
{
    // Dropped text would bypass the byte limit and the paste guard.
    setAcceptDrops(false);
    setAlignment(taLeftJustify);
}

void TxEdit::setAlignment(TAlignment a)
{
    m_alignment = a;
    const Qt::Alignment h = a == taRightJustify ? Qt::AlignRight : a == taCenter ? Qt::AlignHCenter : Qt::AlignLeft;
    QLineEdit::setAlignment(h | Qt::AlignVCenter);
}

void TxEdit::setKeyEdit3D(TBorderStyle s)
{
    m_edit3D = s;
    setFrame(s == bsSingle);
}

Currency TxEdit::Curr() const
{
    return Currency::fromString(text().trimmed()).value_or(Currency());
}

void TxEdit::setCurr(Currency value)
{
    // Zero is not written; the text stays as it is. setLong() does the same.
    if (!value.isZero())
        setText(value.toString());
}

int32_t TxEdit::Long() const
{
    bool ok = false;
    const int v = text().trimmed().toInt(&ok);
    return ok ? v : 0;
}

void TxEdit::setLong(int32_t value)
{
    if (value != 0)
        setText(QString::number(value));
}

QString TxEdit::kana()
{
    // The katakana form is stored back, so later input is appended to the converted reading.
    m_capture.setReading(fnToKatakana(m_capture.reading()));
    return fnToHankaku(m_capture.reading());
}

void TxEdit::setKana(const QString& s)
{
    if (!s.isEmpty())
        m_capture.setReading(s);
}

void TxEdit::setImeMode(TImeMode m)
{
    m_imeMode = m;
    fnApplyImeMode(this, m);
}

void TxEdit::setMaxLengthB(int32_t bytes)
{
    // 32767 is Qt's default and is noted as 0, meaning no limit to restore. The test of the old
    // byte limit keeps a second call from saving the raised value: from 10 characters, calls with
    // 20, 30 and 0 bytes end at 10 characters again.
    if (bytes > 0 && m_maxLengthB <= 0)
        m_savedMaxLength = maxLength() == 32767 ? 0 : maxLength();
    m_maxLengthB = bytes;
    if (bytes > 0)
        setMaxLength(32767);
    else if (m_savedMaxLength > 0)
        setMaxLength(m_savedMaxLength);
}

void TxEdit::pasteFiltered(QClipboard::Mode mode)
{
    if (pasteBlocked() || isReadOnly())
        return;
    QString s = QApplication::clipboard()->text(mode);
    // Dropping CR first makes a CR LF pair one space and not two.
    s.replace(QLatin1Char('\r'), QString()).replace(QLatin1Char('\n'), QLatin1Char(' '));
    if (!s.isEmpty())
        fnInsertWithinBytes(this, s, m_maxLengthB);
}

void TxEdit::keyPressEvent(QKeyEvent* e)
{
    // Paste is caught before the base class sees it, since QLineEdit's own paste knows nothing of
    // the byte limit.
    if (e->matches(QKeySequence::Paste)) {
        pasteFiltered();
        e->accept();
        return;
    }
    TKeyStyle style{};
    if (fnNavigationKey(e, style) && m_keyStyles.contains(style)) {
        bool move = true;
        if (style == ksEnter)
            move = window() != this;
        else if (style == ksLeft)
            move = cursorPosition() == 0 && (!hasSelectedText() || selectedText() == text());
        else if (style == ksRight)
            move = selectedText().size() == text().size();
        if (move) {
            NextDlgCtl(this, style == ksLeft || style == ksUp);
            e->accept();
            return;
        }
    }
    const QString t = e->text();
    // Ctrl and Alt combinations and the DEL character are commands, not text, and go to the base
    // class.
    const bool printable = !t.isEmpty() && t.at(0).unicode() >= 32 && t.at(0).unicode() != 127
                           && !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable && m_kanaSw && hasFocus())
        m_capture.typed(t);
    if (printable && m_maxLengthB > 0 && !isReadOnly()) {
        // The selection goes first, even when the character then does not fit.
        fnInsertWithinBytes(this, t, m_maxLengthB);
        e->accept();
        return;
    }
    QLineEdit::keyPressEvent(e);
}

void TxEdit::inputMethodEvent(QInputMethodEvent* e)
{
    if (m_kanaSw) {
        // A committing event usually has an empty preedit, which preedit() ignores, so the kana
        // noted from earlier events is still there for commit().
        m_capture.preedit(e->preeditString());
        m_capture.commit(e->commitString());
    }
    if (m_maxLengthB > 0 && !e->commitString().isEmpty()) {
        QString current = text();
        if (hasSelectedText())
            current.remove(selectionStart(), selectedText().size());
        // The commit will replace the selection, so its bytes count as free.
        const int room = m_maxLengthB - platform::ansiByteLength(current);
        const QString fit = room > 0 ? platform::leftAnsiBytes(e->commitString(), room) : QString();
        if (fit != e->commitString()) {
            // Only the commit string is shortened; the preedit, its attributes and the replacement
            // range are passed on so the composition stays intact.
            QInputMethodEvent cut(e->preeditString(), e->attributes());
            cut.setCommitString(fit, e->replacementStart(), e->replacementLength());
            QLineEdit::inputMethodEvent(&cut);
            e->accept();
            return;
        }
    }
    QLineEdit::inputMethodEvent(e);
}

void TxEdit::focusInEvent(QFocusEvent* e)
{
    m_capture.clear();
    QLineEdit::focusInEvent(e);
    // Coming back from a popup such as the context menu must not disturb the cursor or the
    // selection.
    if (e->reason() == Qt::PopupFocusReason)
        return;
    switch (m_cursorPos) {
    case cpAllSel: selectAll(); break;
    case cpLeft: setCursorPosition(0); break;
    case cpRight: setCursorPosition(text().size()); break;
    }
}

void TxEdit::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::RightButton && pasteBlocked()) {
        e->accept();
        return;
    }
    if (e->button() == Qt::MiddleButton) {
        e->accept();  // the primary-selection paste is done on release, filtered
        return;
    }
    QLineEdit::mousePressEvent(e);
}

void TxEdit::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::MiddleButton) {
        if (QApplication::clipboard()->supportsSelection()) {
            // Moving the cursor also drops the selection, so the text goes in at the clicked place
            // and does not replace what was selected.
            setCursorPosition(cursorPositionAt(e->position().toPoint()));
            pasteFiltered(QClipboard::Selection);
        }
        e->accept();
        return;
    }
    QLineEdit::mouseReleaseEvent(e);
}

void TxEdit::contextMenuEvent(QContextMenuEvent* e)
{
    if (pasteBlocked()) {
        e->accept();
        return;
    }
    // The menu belongs to the caller, hence the unique_ptr.
    const std::unique_ptr<QMenu> menu(createStandardContextMenu());
    if (QAction* paste = menu->findChild<QAction*>(QStringLiteral("edit-paste"))) {
        // The standard entry would call QLineEdit's own paste; it is rerouted so the menu obeys
        // the same limits as the keyboard.
        paste->disconnect();
        connect(paste, &QAction::triggered, this, [this] { pasteFiltered(); });
    }
    menu->exec(e->globalPos());
}
