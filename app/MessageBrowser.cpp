#include "app/MessageBrowser.h"

#include <QImage>
#include <QTextDocument>

TMessageBrowser::TMessageBrowser(QWidget* AParent) : QTextBrowser(AParent)
{
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

void TMessageBrowser::ShowMessage(const QString& AHtml, const QList<TCvReadInlinePart>& AParts)
{
    FParts = AParts;
    setHtml(AHtml); // a new document: the resources of the last one go with it
}

// Never an invalid or null value: for those the document would read the name as a local file
// itself (QTextDocument::loadResource).
QVariant TMessageBrowser::loadResource(int AType, const QUrl& AName)
{
    const bool image = AType == QTextDocument::ImageResource;
    if (AName.scheme().compare(u"cid", Qt::CaseInsensitive) == 0) {
        const QString id = AName.path(QUrl::FullyDecoded);
        for (const TCvReadInlinePart& part : FParts)
            if (part.ContentID == id)
                return image ? QVariant(QImage::fromData(part.Data)) : QVariant(part.Data);
    }
    return image ? QVariant(QImage()) : QVariant(QByteArray(""));
}
