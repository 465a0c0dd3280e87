#pragma once
// What the preview shows of one recipient's message: the bytes the message writer produces for
// it (CvMessageBytes), read back as a mail reader reads them (CvReadMessage), or why it cannot
// go out. Built from a TRecipientMessage, a value: any thread may build it (the window does so
// on a worker thread, since attachments are read and encoded whole). The read message carries
// the HTML form and its inline parts (CvMessageReader.h) for the window to render.

#include "mailing/session/RecipientMessage.h"
#include "message/CvMessageReader.h"

#include <QByteArray>
#include <QString>

struct TMessagePreview {
    // Why the message cannot go out (the recipient message's Problem, an address that is not
    // valid, an attachment that cannot be read); when set, nothing else is.
    QString Problem;
    TCvReadMessage Message;
    // The written header lines up to the empty line that ends them, as bytes: what a server
    // receives of them, byte for byte (the Date and Message-ID are those of this writing).
    QByteArray Header;
    // The written message as it stands, for its source to be shown: whole up to
    // MessagePreviewSourceBytes, else its lines that fit in them (the whole of SourceSize is
    // not shown then).
    QByteArray Source;
    qint64 SourceSize = 0; // of the whole written message
};

// 512 KiB: a text view shows that many at once without a wait; a message beyond is mostly the
// base64 of its attachments, of which the first lines say all there is to read.
constexpr qsizetype MessagePreviewSourceBytes = 512 * 1024;

// Never throws: every failure of the writer becomes the Problem.
TMessagePreview CvPreviewMessage(const TRecipientMessage& AMessage);
