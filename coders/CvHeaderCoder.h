#pragma once
// Header coders: conversions between header text and the bytes of a named charset, used for
// RFC 2047 encoded-words. Each coder is one stateless object (the "class"); the process-wide
// TCvHeaderCoderList picks the coder for a charset name.
//
// Charset names and texts may be anything (they come from users and peers). Coders never throw:
// a coder that cannot convert gives empty results.

#include <QByteArray>
#include <QString>
#include <vector>

class TCvHeaderCoder {
public:
    TCvHeaderCoder(const TCvHeaderCoder&) = delete;
    TCvHeaderCoder& operator=(const TCvHeaderCoder&) = delete;
    virtual ~TCvHeaderCoder() = default;

    // Bytes of ACharSet to text. The base gives the empty text.
    virtual QString Decode(const QString& ACharSet, const QByteArray& ABytes) const;
    // Text to bytes of ACharSet. The base gives empty bytes.
    virtual QByteArray Encode(const QString& ACharSet, const QString& AText) const;
    // Whether this coder converts ACharSet. The base accepts none.
    virtual bool CanHandle(const QString& ACharSet) const;

protected:
    TCvHeaderCoder() = default;
};

// A coder "class": the one object of a coder type.
using TCvHeaderCoderClass = const TCvHeaderCoder*;

class TCvHeaderCoderList {
public:
    // The coder for ACharSet: the last registered one that accepts it, or nullptr.
    TCvHeaderCoderClass ByCharSet(const QString& ACharSet) const;
    // Appends ACoder unless it is null or already listed.
    void AddHeaderCoder(TCvHeaderCoderClass ACoder);
    void RemoveHeaderCoder(TCvHeaderCoderClass ACoder);
    const std::vector<TCvHeaderCoderClass>& Coders() const { return FCoders; }

private:
    std::vector<TCvHeaderCoderClass> FCoders;
};

// The process-wide list, created on first use with the coders registered in this order:
// TCvHeaderCoderPlain, TCvHeaderCoder2022JP, TCvHeaderCoderUTF, TCvHeaderCoderCodePage.
TCvHeaderCoderList& HeaderCoderList();
