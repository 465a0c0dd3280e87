#pragma once
// Text of UTF-8 bytes that are a value, not a file: a leading EF BB BF is the character U+FEFF
// and stays, where QString::fromUtf8 would take it for a byte-order mark and drop it. Malformed
// sequences become U+FFFD. Never throws.

#include <QByteArrayView>
#include <QString>

QString CvUtf8Text(QByteArrayView ABytes);
