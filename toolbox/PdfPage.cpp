// QPdfDocument renders the page to an image of the rectangle's size, kept
// for the next paint of the same page and size.
#include "toolbox/PdfPage.h"

#include <QImage>
#include <QPainter>
#include <QPdfDocument>

namespace toolbox {
namespace {

// The last page drawn and the request that made it. path, page and size are the key; size holds
// the whole box asked for rather than the fitted image's size, so a page whose proportions differ
// from the box still matches at the next paint.
struct RenderedPage {
    std::string path;
    int page = -1;
    QSize size;
    QImage image;
};

}  // namespace

int CountPdfPages(const std::string& path)
{
    QPdfDocument document;
    if (document.load(QString::fromStdString(path)) != QPdfDocument::Error::None)
        return 0;
    return document.pageCount();
}

OSStatus DrawPdfPage(DrawContext& context, const std::string& path, int pageIndex, const RectF& rect)
{
    static RenderedPage sLast;
    auto* painter = static_cast<QPainter*>(context.PlatformPainter());
    if (!painter || rect.width < 1 || rect.height < 1)
        return paramErr;
    const QSize box(int(rect.width), int(rect.height));
    if (sLast.path != path || sLast.page != pageIndex || sLast.size != box || sLast.image.isNull()) {
        QPdfDocument document;
        if (document.load(QString::fromStdString(path)) != QPdfDocument::Error::None)
            return fnfErr;
        if (pageIndex < 0 || pageIndex >= document.pageCount())
            return paramErr;
        const QSizeF points = document.pagePointSize(pageIndex);
        // A 600 x 800 page in a 300 x 300 box gives 225 x 300. If a very narrow page rounds to a
        // side of 0, the render takes the full box instead.
        const QSize fitted = points.scaled(QSizeF(box), Qt::KeepAspectRatio).toSize();
        sLast = {path, pageIndex, box, document.render(pageIndex, fitted.isEmpty() ? box : fitted)};
        if (sLast.image.isNull())
            return fnfErr;
    }
    const QImage& image = sLast.image;
    // Centres the image: 225 wide in a 300 wide rect, it starts 37.5 from the left edge.
    const QPointF at(rect.x + (rect.width - image.width()) / 2.0, rect.y + (rect.height - image.height()) / 2.0);
    painter->drawImage(at, image);
    return noErr;
}

}  // namespace toolbox
