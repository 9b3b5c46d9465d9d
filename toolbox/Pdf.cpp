// One-page PDF files on QPdfWriter, made in a buffer and written with the
// toolbox's atomic write.
#include "toolbox/Pdf.h"

#include "toolbox/PropertyList.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace toolbox {

struct PdfContext::Impl {
    std::string path;
    double width = 0;
    double height = 0;
    QByteArray bytes;
    QBuffer buffer{&bytes};
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    std::unique_ptr<DrawContext> context;
    bool finished = false;
};

PdfContext::PdfContext(const std::string& path, double width, double height) : fImpl(std::make_unique<Impl>())
{
    fImpl->path = path;
    fImpl->width = width;
    fImpl->height = height;
    if (width <= 0 || height <= 0 || !fImpl->buffer.open(QIODevice::WriteOnly))
        return;
    fImpl->writer = std::make_unique<QPdfWriter>(&fImpl->buffer);
    // 72 dots an inch: one unit of the painter is one point of the page.
    fImpl->writer->setResolution(72);
    fImpl->writer->setPageLayout(QPageLayout(QPageSize(QSizeF(width, height), QPageSize::Point),
                                             QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    fImpl->writer->setCreator("Vantrel");
    fImpl->painter = std::make_unique<QPainter>();
    if (!fImpl->painter->begin(fImpl->writer.get())) {
        fImpl->painter.reset();
        return;
    }
    fImpl->context = DrawContext::OnPainter(fImpl->painter.get(), int(width), int(height), Origin::BottomLeft);
}

PdfContext::~PdfContext()
{
    fImpl->context.reset();
    if (fImpl->painter && fImpl->painter->isActive())
        fImpl->painter->end();
}

bool PdfContext::IsValid() const
{
    return fImpl->context != nullptr;
}

DrawContext& PdfContext::Context()
{
    if (!fImpl->context) {
        // A context that draws nothing, so callers need no second path.
        static std::unique_ptr<DrawContext> none = DrawContext::OnPainter(nullptr, 0, 0);
        return *none;
    }
    return *fImpl->context;
}

void PdfContext::DrawBitmapLossless(const RectF& rect, const BitmapContext& bitmap)
{
    if (!fImpl->context || !bitmap.IsValid())
        return;
    const QImage image(reinterpret_cast<const uchar*>(bitmap.Pixels()), bitmap.Width(), bitmap.Height(),
                       qsizetype(bitmap.RowBytes()), QImage::Format_RGB32);
    QPainter& p = *fImpl->painter;
    p.save();
    p.resetTransform();
    // Flate rather than the JPEG the PDF engine would choose.
    p.setRenderHint(QPainter::LosslessImageRendering, true);
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF device(rect.x, fImpl->height - rect.y - rect.height, rect.width, rect.height);
    p.drawImage(device, image);
    p.restore();
}

OSStatus PdfContext::Finish()
{
    if (!fImpl->context || fImpl->finished)
        return paramErr;
    fImpl->finished = true;
    fImpl->context.reset();
    if (!fImpl->painter->end())
        return ioErr;
    fImpl->writer.reset();  // flushes the trailer into the buffer
    fImpl->buffer.close();
    return WriteFileAtomically(fImpl->path, fImpl->bytes.constData(), size_t(fImpl->bytes.size()));
}

}  // namespace toolbox
