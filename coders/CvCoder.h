#pragma once
// Defines TCvEncoder.
// Transfer encoders: bytes read from a source stream become encoded text (single-byte characters)
// written to a destination stream.
//
// Encoders accept any bytes and never fail on their content. Streams are Qt devices opened by the
// caller and read from/written at their current positions; a device that reports a read or write
// failure raises ECvEncoderStreamError (what was written before stays written). A device is read
// until read() returns no more data, so sequential devices must already hold all their input.
// Text given as QString becomes bytes through the given byte encoding, or the 8-bit rule
// (CvEightBitEncoding: codes above 255 become "?") when none is given.
// The SMTP login passes the password through these forms: nothing here keeps or logs its input.

#include "platform/CvByteEncoding.h"
#include "platform/CvException.h"

#include <QBuffer>
#include <QByteArray>
#include <QIODevice>
#include <QString>
#include <QStringList>

CV_DECLARE_EXCEPTION(ECvEncoderStreamError, ECvException)

class TCvEncoder {
public:
    TCvEncoder() = default;
    TCvEncoder(const TCvEncoder&) = default;
    TCvEncoder& operator=(const TCvEncoder&) = default;
    virtual ~TCvEncoder() = default;

    // Encodes ABytes bytes from the source's current position; a negative count, or one larger
    // than what remains, means everything up to the end.
    virtual void Encode(QIODevice& ASrcStream, QIODevice& ADestStream, qint64 ABytes = -1) = 0;

    QString Encode(QIODevice& ASrcStream, qint64 ABytes = -1);
    // ADestStrings is cleared and receives one entry per output line.
    void Encode(QIODevice& ASrcStream, QStringList& ADestStrings, qint64 ABytes = -1);

    // An empty AIn gives the empty text, clears ADestStrings, or writes nothing.
    QString Encode(const QString& AIn, const TCvByteEncoding* AByteEncoding = nullptr);
    void Encode(const QString& AIn, QStringList& ADestStrings,
                const TCvByteEncoding* AByteEncoding = nullptr);
    void Encode(const QString& AIn, QIODevice& ADestStream,
                const TCvByteEncoding* AByteEncoding = nullptr);

protected:
    // Reads until AMax bytes are in ABuffer or the source has no more; returns the count read.
    static qint64 ReadSource(QIODevice& ASrcStream, char* ABuffer, qint64 AMax);
    static void WriteDest(QIODevice& ADestStream, const char* AData, qint64 ALength);
};

// Points ABuffer at AData (shared, not copied) and opens it for reading.
void CvOpenForReading(QBuffer& ABuffer, const QByteArray& AData);

// The class-level forms, each making an encoder of TSelf for the one call:
// TCvEncoderMIME::EncodeBytes(bytes). Mixed into every concrete encoder.
template <class TSelf> class TCvEncoderClassForms {
public:
    static QString EncodeString(const QString& AIn, const TCvByteEncoding* AByteEncoding = nullptr)
    {
        TSelf encoder;
        return encoder.Encode(AIn, AByteEncoding);
    }
    static void EncodeString(const QString& AIn, QStringList& ADestStrings,
                             const TCvByteEncoding* AByteEncoding = nullptr)
    {
        TSelf encoder;
        encoder.Encode(AIn, ADestStrings, AByteEncoding);
    }
    static void EncodeString(const QString& AIn, QIODevice& ADestStream,
                             const TCvByteEncoding* AByteEncoding = nullptr)
    {
        TSelf encoder;
        encoder.Encode(AIn, ADestStream, AByteEncoding);
    }

    // An empty AIn gives the empty text and leaves the destinations untouched.
    static QString EncodeBytes(const QByteArray& AIn)
    {
        if (AIn.isEmpty())
            return {};
        QBuffer source;
        CvOpenForReading(source, AIn);
        return EncodeStream(&source, -1);
    }
    static void EncodeBytes(const QByteArray& AIn, QStringList& ADestStrings)
    {
        if (AIn.isEmpty())
            return;
        QBuffer source;
        CvOpenForReading(source, AIn);
        EncodeStream(&source, ADestStrings, -1);
    }
    static void EncodeBytes(const QByteArray& AIn, QIODevice& ADestStream)
    {
        if (AIn.isEmpty())
            return;
        QBuffer source;
        CvOpenForReading(source, AIn);
        EncodeStream(&source, ADestStream, -1);
    }

    // A null source gives the empty text and does nothing else.
    static QString EncodeStream(QIODevice* ASrcStream, qint64 ABytes = -1)
    {
        if (ASrcStream == nullptr)
            return {};
        TSelf encoder;
        return encoder.Encode(*ASrcStream, ABytes);
    }
    static void EncodeStream(QIODevice* ASrcStream, QStringList& ADestStrings, qint64 ABytes = -1)
    {
        if (ASrcStream == nullptr)
            return;
        TSelf encoder;
        encoder.Encode(*ASrcStream, ADestStrings, ABytes);
    }
    static void EncodeStream(QIODevice* ASrcStream, QIODevice& ADestStream, qint64 ABytes = -1)
    {
        if (ASrcStream == nullptr)
            return;
        TSelf encoder;
        encoder.Encode(*ASrcStream, ADestStream, ABytes);
    }
};
