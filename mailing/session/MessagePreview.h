#pragma once
// What the preview shows of one recipient's message: the bytes the message writer produces for
// it (CvMessageBytes), read back as a mail reader reads them (CvReadMessage), or why it cannot
// go out. Built from a TRecipientMessage, a value: any thread may build it (the window does so
// on a worker thread, since attachments are read and encoded whole).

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
};

// Never throws: every failure of the writer becomes the Problem.
TMessagePreview CvPreviewMessage(const TRecipientMessage& AMessage);
