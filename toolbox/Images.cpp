// Image views and link text views on QLabel.
#include "toolbox/Images.h"

#include "toolbox/DrawingQt.h"
#include "toolbox/System.h"
#include "toolbox/WindowsQt.h"

#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QVariant>

namespace toolbox {

namespace {

// Null when the control's widget is missing or is not a QLabel, so a wrong control ends as
// paramErr, 0 or an empty string in the functions below.
QLabel* LabelOf(ControlRef control)
{
    return qobject_cast<QLabel*>(ControlWidget(control));
}

// One counter for all views. It is incremented before use, so the first image gets 1 and 0 is left
// to mean that no image was set.
unsigned sImageSerial = 0;

}  // namespace

OSStatus SetImageViewImage(ControlRef control, const Image& image, ImageScaling scaling)
{
    QLabel* label = LabelOf(control);
    const QImage* pixels = ImagePixels(image);
    if (!label || !pixels || pixels->isNull())
        return paramErr;
    QPixmap pixmap = QPixmap::fromImage(*pixels);
    // A label without a size yet takes the pixmap unscaled. Scaling happens once, against the
    // present size: a 200 x 100 image in a 100 x 100 label becomes 100 x 50.
    if (scaling == ImageScaling::ScaleToFit && label->width() > 0 && label->height() > 0)
        pixmap = pixmap.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    label->setAlignment(scaling == ImageScaling::None ? Qt::AlignLeft | Qt::AlignTop : Qt::AlignCenter);
    label->setPixmap(pixmap);
    // The source's size, not the scaled pixmap's. Properties live on the label itself and read as
    // 0 while unset.
    label->setProperty("imageWidth", pixels->width());
    label->setProperty("imageHeight", pixels->height());
    label->setProperty("imageSerial", ++sImageSerial);
    label->show();
    label->update();
    return noErr;
}

int ImageViewImageWidth(ControlRef control)
{
    QLabel* label = LabelOf(control);
    return label ? label->property("imageWidth").toInt() : 0;
}

int ImageViewImageHeight(ControlRef control)
{
    QLabel* label = LabelOf(control);
    return label ? label->property("imageHeight").toInt() : 0;
}

unsigned ImageViewImageSerial(ControlRef control)
{
    QLabel* label = LabelOf(control);
    return label ? label->property("imageSerial").toUInt() : 0;
}

OSStatus SetLinkTextView(ControlRef control, const std::string& url, const std::string& text)
{
    QLabel* label = LabelOf(control);
    if (!label)
        return paramErr;
    // The label renders rich text, so "A<B" has to be escaped to appear as typed.
    const QString shown = QString::fromStdString(text).toHtmlEscaped();
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(false);
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    // The href is only a placeholder; the click handler reads the real address from the linkURL
    // property.
    label->setText("<a href=\"#\">" + shown + "</a>");
    label->setProperty("linkURL", QString::fromStdString(url));
    label->setProperty("linkText", QString::fromStdString(text));
    // Connected once per label. A second connection would open the browser twice for one click,
    // while a later call needs only new properties.
    if (!label->property("linkConnected").toBool()) {
        label->setProperty("linkConnected", true);
        QObject::connect(label, &QLabel::linkActivated, label,
                         [label] { OpenURLInBrowser(label->property("linkURL").toString().toStdString()); });
    }
    return noErr;
}

std::string GetLinkTextViewURL(ControlRef control)
{
    QLabel* label = LabelOf(control);
    return label ? label->property("linkURL").toString().toStdString() : std::string();
}

std::string GetLinkTextViewText(ControlRef control)
{
    QLabel* label = LabelOf(control);
    return label ? label->property("linkText").toString().toStdString() : std::string();
}

OSStatus ClickLinkTextView(ControlRef control)
{
    QLabel* label = LabelOf(control);
    if (!label || !label->property("linkConnected").toBool())
        return paramErr;
    // Runs the same handler as a mouse click on the link.
    emit label->linkActivated("#");
    return noErr;
}

}  // namespace toolbox
