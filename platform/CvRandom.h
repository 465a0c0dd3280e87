#pragma once
// Unpredictable bytes from OpenSSL's generator, for identifiers that others must not guess.
// Throws ECvOSSLException when the generator cannot deliver (not seeded); never returns fewer.

#include <QByteArray>

QByteArray CvRandomBytes(int ACount);
