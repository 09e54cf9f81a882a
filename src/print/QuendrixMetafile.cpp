#include "print/QuendrixMetafile.h"

#include <QFile>

#include <cstdlib>

#include <emf2svg.h>
#include <libwmf/api.h>
#include <libwmf/svg.h>

namespace {

// Larger files are not taken for pictures of a print page.
constexpr qint64 kMaxMetafileBytes = 64 * 1024 * 1024;

QByteArray wmfToSvg(QByteArray data)
{
    wmfAPI_Options options{};
    options.function = wmf_svg_function;
    wmfAPI* api = nullptr;
    // No messages on stderr: a file that cannot be read is reported by the caller.
    const unsigned long flags = WMF_OPT_FUNCTION | WMF_OPT_NO_ERROR | WMF_OPT_NO_DEBUG;
    if (wmf_api_create(&api, flags, &options) != wmf_E_None) {
        if (api)
            wmf_api_destroy(api);
        return {};
    }
    QByteArray svg;
    wmfD_Rect bbox{};
    wmf_svg_t* dev = WMF_SVG_GetData(api);
    if (wmf_mem_open(api, reinterpret_cast<unsigned char*>(data.data()), long(data.size())) == wmf_E_None
        && wmf_scan(api, 0, &bbox) == wmf_E_None) {
        dev->bbox = bbox;
        dev->Description = const_cast<char*>("picture");
        if (wmf_display_size(api, &dev->width, &dev->height, 72, 72) == wmf_E_None && dev->width > 0
            && dev->height > 0) {
            dev->out = wmf_stream_create(api, nullptr);
            if (dev->out) {
                const bool played = wmf_play(api, 0, &bbox) == wmf_E_None;
                char* buf = nullptr;
                unsigned long len = 0;
                wmf_stream_destroy(api, dev->out, &buf, &len);
                dev->out = nullptr;
                // The buffer belongs to the API's memory and goes with it.
                if (played && buf)
                    svg = QByteArray(buf, qsizetype(len));
            }
        }
        wmf_mem_close(api);
    }
    wmf_api_destroy(api);
    return svg;
}

QByteArray emfToSvg(QByteArray data)
{
    generatorOptions options{};
    options.nameSpace = const_cast<char*>("svg");
    options.verbose = false;
    options.emfplus = true;
    options.svgDelimiter = true;
    char* out = nullptr;
    size_t outLen = 0;
    const int ok = emf2svg(data.data(), size_t(data.size()), &out, &outLen, &options);
    QByteArray svg;
    if (ok && out)
        svg = QByteArray(out, qsizetype(outLen));
    std::free(out);
    return svg;
}

} // namespace

QByteArray QdrMetafileToSvg(const QString& fileName, const QString& upperExt)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly) || f.size() > kMaxMetafileBytes)
        return {};
    const QByteArray data = f.readAll();
    if (data.isEmpty())
        return {};
    if (upperExt == u"WMF")
        return wmfToSvg(data);
    if (upperExt == u"EMF")
        return emfToSvg(data);
    return {};
}
