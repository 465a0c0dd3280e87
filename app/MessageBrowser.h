#pragma once
// The HTML form of a read message, rendered as a mail reader shows it, with nothing from outside
// the message: a "cid:" URL (RFC 2392) resolves to the message's own inline part of that
// Content-ID, and every other resource (http:, file:, a relative name, data:, a style sheet)
// yields an empty one, so that nothing is fetched from the network nor read from the local disk.
// Links do not navigate: a click only emits anchorClicked.
//
// The HTML and the parts are untrusted (the user's text and files merged with a recipient's
// fields); Qt's rich text reads them as text and images only and runs nothing. An inline part is
// decoded as an image when the document asks for it. Thread: the main thread.

#include "message/CvMessageReader.h"

#include <QTextBrowser>

class TMessageBrowser : public QTextBrowser {
    Q_OBJECT

public:
    explicit TMessageBrowser(QWidget* AParent);

    // Shows AHtml with AParts as the parts its "cid:" URLs name.
    void ShowMessage(const QString& AHtml, const QList<TCvReadInlinePart>& AParts);

    QVariant loadResource(int AType, const QUrl& AName) override;

private:
    QList<TCvReadInlinePart> FParts;
};
