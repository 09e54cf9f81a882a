/*
 * Converts between UTF-16 text and bytes in a fixed set of encodings through ICU converters.
 * Whole-string calls borrow a converter cached per thread and encoding, which is reset on each
 * fetch, while TextDecoder owns a private one whose state has to survive between pieces. Both
 * kinds come from openConverter, so they share the same substitution and best-fit rules. Anything
 * that changes a cached converter must put it back before returning, because the next call on that
 * thread reuses it.
 */
#include "platform/text/Codec.h"

#include <unicode/ucnv.h>
#include <unicode/ucnv_cb.h>

#include <array>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

namespace {

struct ConverterCloser {
    void operator()(UConverter* c) const { ucnv_close(c); }
};
using ConverterPtr = std::unique_ptr<UConverter, ConverterCloser>;

const char* converterName(TextEncoding enc)
{
    switch (enc) {
    case TextEncoding::ShiftJis: return "ibm-943_P15A-2003"; // ICU's table for windows-31j
    case TextEncoding::EucJp: return "EUC-JP";
    case TextEncoding::Iso2022Jp: return "ISO_2022,locale=ja,version=0";
    case TextEncoding::Utf8: return "UTF-8";
    case TextEncoding::Utf16LE: return "UTF-16LE";
    }
    throw std::invalid_argument("unknown text encoding");
}

// Reading: every bad sequence becomes one U+FFFD, whether it is malformed or merely
// has no mapping (ICU's default would give U+001A for the latter).
void U_CALLCONV toUnicodeReplacement(const void*, UConverterToUnicodeArgs* args, const char*,
                                     int32_t, UConverterCallbackReason reason, UErrorCode* err)
{
    // Reasons above UCNV_IRREGULAR are reset, close and clone notices, which have no bad sequence
    // to replace.
    if (reason > UCNV_IRREGULAR)
        return;
    *err = U_ZERO_ERROR;
    static const UChar replacement = 0xFFFD;
    ucnv_cbToUWriteUChars(args, &replacement, 1, 0, err);
}

ConverterPtr openConverter(TextEncoding enc)
{
    UErrorCode err = U_ZERO_ERROR;
    // The pointer takes ownership before the check, so a throw further down still closes the
    // converter.
    ConverterPtr conv(ucnv_open(converterName(enc), &err));
    if (U_FAILURE(err) || !conv)
        throw CodecError(std::string("cannot open the ICU converter ") + converterName(enc)
                                 + ": " + u_errorName(err));
    // Best-fit mappings on writing, as the Windows conversion does by default.
    ucnv_setFallback(conv.get(), true);
    // Set as a Unicode string, so ICU encodes the '?' itself for each target encoding.
    static const UChar question = u'?';
    ucnv_setSubstString(conv.get(), &question, 1, &err);
    ucnv_setToUCallBack(conv.get(), toUnicodeReplacement, nullptr, nullptr, nullptr, &err);
    // One check covers both calls above, since ICU functions do nothing when handed an error that
    // is already set.
    if (U_FAILURE(err))
        throw CodecError(std::string("cannot set up the ICU converter ")
                                 + converterName(enc) + ": " + u_errorName(err));
    return conv;
}

// One converter per encoding and thread, reset before each use.
UConverter* cachedConverter(TextEncoding enc)
{
    // An ICU converter carries state and may not be used by two threads at once, hence a set per
    // thread. The enum value is the index, so a new encoding needs a larger array. If opening
    // throws, the slot stays null and the next call tries again.
    thread_local std::array<ConverterPtr, 5> cache;
    auto& slot = cache.at(static_cast<std::size_t>(enc));
    if (!slot)
        slot = openConverter(enc);
    // Drops a partial character or shift state left by an earlier conversion, including one that
    // failed. The cache keeps ownership of the returned pointer.
    ucnv_reset(slot.get());
    return slot.get();
}

const UChar* uchars(QStringView s)
{
    return reinterpret_cast<const UChar*>(s.utf16());
}

// Runs a whole-string conversion from UTF-16, growing the buffer when ICU asks for more.
QByteArray fromUnicode(UConverter* conv, QStringView text, UErrorCode& err)
{
    const int32_t len = static_cast<int32_t>(text.size());
    // The macro allows for (length + 10) times the largest character size: 3 units at 2 bytes each
    // reserve 26 bytes.
    QByteArray out(UCNV_GET_MAX_BYTES_FOR_STRING(len, ucnv_getMaxCharSize(conv)), Qt::Uninitialized);
    err = U_ZERO_ERROR;
    int32_t n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()), uchars(text), len, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        // On overflow ICU returns the full length needed, so one retry at that size is enough. The
        // reset makes the second run start from a clean state.
        out.resize(n);
        ucnv_reset(conv);
        err = U_ZERO_ERROR;
        n = ucnv_fromUChars(conv, out.data(), static_cast<int32_t>(out.size()), uchars(text), len, &err);
    }
    // The output filled the buffer exactly, leaving no room for a terminating zero; the array
    // knows its own length.
    if (err == U_STRING_NOT_TERMINATED_WARNING)
        err = U_ZERO_ERROR;
    out.resize(U_SUCCESS(err) ? n : 0);
    return out;
}

} // namespace

QByteArray encodeText(QStringView text, TextEncoding enc)
{
    // Returns before any converter is looked up, so empty text cannot throw.
    if (text.isEmpty())
        return {};
    UErrorCode err = U_ZERO_ERROR;
    QByteArray out = fromUnicode(cachedConverter(enc), text, err);
    if (U_FAILURE(err))
        throw CodecError(std::string("text conversion failed: ") + u_errorName(err));
    return out;
}

QString decodeText(QByteArrayView bytes, TextEncoding enc)
{
    if (bytes.isEmpty())
        return {};
    UConverter* conv = cachedConverter(enc);
    const int32_t len = static_cast<int32_t>(bytes.size());
    // A first guess at the size; the overflow branch below handles longer output.
    QString out(len + 2, Qt::Uninitialized);
    UErrorCode err = U_ZERO_ERROR;
    int32_t n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                              bytes.data(), len, &err);
    if (err == U_BUFFER_OVERFLOW_ERROR) {
        out.resize(n);
        ucnv_reset(conv);
        err = U_ZERO_ERROR;
        n = ucnv_toUChars(conv, reinterpret_cast<UChar*>(out.data()), static_cast<int32_t>(out.size()),
                          bytes.data(), len, &err);
    }
    if (err == U_STRING_NOT_TERMINATED_WARNING)
        err = U_ZERO_ERROR;
    if (U_FAILURE(err))
        throw CodecError(std::string("text conversion failed: ") + u_errorName(err));
    out.resize(n);
    return out;
}

bool canEncode(QStringView text, TextEncoding enc)
{
    if (text.isEmpty())
        return true;
    UConverter* conv = cachedConverter(enc);
    UConverterFromUCallback oldAction = nullptr;
    const void* oldContext = nullptr;
    UErrorCode err = U_ZERO_ERROR;
    // The normal callback would write '?' and report success, so a stopping one is swapped in for
    // this run.
    ucnv_setFromUCallBack(conv, UCNV_FROM_U_CALLBACK_STOP, nullptr, &oldAction, &oldContext, &err);
    fromUnicode(conv, text, err);
    const bool ok = U_SUCCESS(err);
    UErrorCode restoreErr = U_ZERO_ERROR;
    // Restored before the throw below, otherwise later encodeText calls on this converter would
    // fail instead of substituting.
    ucnv_setFromUCallBack(conv, oldAction, oldContext, nullptr, nullptr, &restoreErr);
    if (!ok && err != U_INVALID_CHAR_FOUND && err != U_ILLEGAL_CHAR_FOUND)
        throw CodecError(std::string("text conversion failed: ") + u_errorName(err));
    return ok;
}

QByteArray byteOrderMark(TextEncoding enc)
{
    switch (enc) {
    case TextEncoding::Utf8: return QByteArray("\xEF\xBB\xBF", 3);
    case TextEncoding::Utf16LE: return QByteArray("\xFF\xFE", 2);
    default: return {};
    }
}

QString decodeWithBom(QByteArrayView bytes, TextEncoding fallback, TextEncoding* found)
{
    TextEncoding enc = fallback;
    // With fallback ShiftJis, the bytes EF BB BF 41 decode to "A" and report Utf8. Without a mark
    // the bytes go through whole.
    for (TextEncoding candidate : {TextEncoding::Utf8, TextEncoding::Utf16LE}) {
        const QByteArray bom = byteOrderMark(candidate);
        if (bytes.startsWith(bom)) {
            enc = candidate;
            bytes = bytes.sliced(bom.size());
            break;
        }
    }
    if (found)
        *found = enc;
    return decodeText(bytes, enc);
}

// Keeps the ICU types out of the header.
struct TextDecoder::Impl {
    ConverterPtr conv;
};

TextDecoder::TextDecoder(TextEncoding enc) : m_encoding(enc), m_impl(std::make_unique<Impl>())
{
    // Not the cached converter: its reset on every fetch would lose a character split between
    // pieces.
    m_impl->conv = openConverter(enc);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
TextDecoder::~TextDecoder() = default;

QString TextDecoder::decode(QByteArrayView bytes, bool last)
{
    QString out;
    // The extra 16 units keep the buffer non-empty when an empty last piece only flushes a pending
    // sequence.
    std::vector<UChar> buffer(static_cast<std::size_t>(bytes.size()) + 16);
    const char* src = bytes.data();
    const char* srcEnd = src + bytes.size();
    for (;;) {
        UChar* target = buffer.data();
        UErrorCode err = U_ZERO_ERROR;
        // ICU advances src and keeps its own state, so after an overflow the next round refills
        // the buffer from where this one stopped.
        ucnv_toUnicode(m_impl->conv.get(), &target, buffer.data() + buffer.size(), &src, srcEnd,
                       nullptr, last, &err);
        out.append(reinterpret_cast<const QChar*>(buffer.data()), target - buffer.data());
        if (err == U_BUFFER_OVERFLOW_ERROR)
            continue;
        if (U_FAILURE(err))
            throw CodecError(std::string("text conversion failed: ") + u_errorName(err));
        return out;
    }
}

void TextDecoder::reset()
{
    ucnv_reset(m_impl->conv.get());
}

} // namespace platform
