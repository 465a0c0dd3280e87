#pragma once
// Message encoders: turn the bytes of a body or an attachment into the transfer-encoded text of
// a message part. An encoder is made for one use by the writer that owns it.
//
// Errors: a source that cannot be read or a destination that refuses bytes raises
// ECvEncoderStreamError (coders/CvCoder.h); what was written before stays written.

#include "platform/CvTextFile.h" // CvSplitLines

#include <QIODevice>
#include <QString>
#include <QStringList>

class TCvMessageEncoder {
public:
    TCvMessageEncoder() = default;
    TCvMessageEncoder(const TCvMessageEncoder&) = delete;
    TCvMessageEncoder& operator=(const TCvMessageEncoder&) = delete;
    virtual ~TCvMessageEncoder() = default;

    // Encodes the whole source into ADest; each output line ends with CR LF.
    virtual void Encode(QIODevice& ASrc, QIODevice& ADest) = 0;
    // Encodes into memory and splits the result into lines at CR LF, LF or CR.
    void Encode(QIODevice& ASrc, QStringList& ADest);

    // Used only by encoders of styles that carry the file name in their data.
    QString FileName() const { return FFileName; }
    void SetFileName(const QString& AFileName) { FFileName = AFileName; }

private:
    QString FFileName;
};
