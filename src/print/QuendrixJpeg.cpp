/*
 * Decodes a JPEG held wholly in memory into an RGB888 image. The bytes are read first, then
 * libjpeg runs in its required order of create, source, header, start, rows and finish, with the
 * declared size checked between header and start. A fatal libjpeg error must not return to the
 * library, so onError jumps back into QdrLoadJpeg, which frees the decoder and gives a null image.
 */
#include "print/QuendrixJpeg.h"

#include "print/QuendrixPictureFile.h"

#include <QImageReader>

#include <csetjmp>
#include <cstdio>

extern "C" {
#include <jpeglib.h>
}

namespace {

struct ErrorMgr {
    // Must stay the first member: onError casts libjpeg's pointer to it back to the whole
    // ErrorMgr.
    jpeg_error_mgr pub;
    std::jmp_buf jump;
};

[[noreturn]] void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorMgr*>(cinfo->err);
    std::longjmp(err->jump, 1);
}

void onMessage(j_common_ptr) {}

} // namespace

QImage QdrLoadJpeg(const QString& fileName, bool bestQuality, QString* why)
{
    QByteArray data;
    if (!QdrReadPictureFile(fileName, kQdrMaxPictureBytes, data, why))
        return QImage();
    if (data.size() < 4)
        return QImage();

    jpeg_decompress_struct cinfo{};
    ErrorMgr err{};
    cinfo.err = jpeg_std_error(&err.pub);
    err.pub.error_exit = onError;
    err.pub.output_message = onMessage;
    QImage img;   // declared before setjmp: nothing with a destructor is created after it
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, reinterpret_cast<const unsigned char*>(data.constData()),
                 static_cast<unsigned long>(data.size()));
    jpeg_read_header(&cinfo, TRUE);
    // A header may declare any size: a picture is refused above the allocation
    // limit Qt's own image readers keep (their default, or as the program set it).
    const qint64 limitBytes = qint64(QImageReader::allocationLimit()) * 1024 * 1024;
    // Counted in 64 bits at three bytes a pixel: 8000 x 6000 needs 144,000,000, refused under a
    // limit of 128 MB (134,217,728); a limit of 0 turns this check off.
    const qint64 bytes = qint64(cinfo.image_width) * qint64(cinfo.image_height) * 3;
    if (cinfo.image_width == 0 || cinfo.image_height == 0 || (limitBytes > 0 && bytes > limitBytes)) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    cinfo.out_color_space = JCS_RGB;
    cinfo.dct_method = bestQuality ? JDCT_ISLOW : JDCT_IFAST;
    cinfo.do_fancy_upsampling = bestQuality ? TRUE : FALSE;
    jpeg_start_decompress(&cinfo);
    img = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB888);
    if (img.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return QImage();
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        // Asked for again for each row, since QImage pads rows to four bytes; reading the row
        // advances output_scanline.
        JSAMPROW row = img.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return img;
}
