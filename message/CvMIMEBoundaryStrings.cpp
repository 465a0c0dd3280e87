#include "message/CvMIMEBoundaryStrings.h"

#include <mutex>
#include <random>

namespace {

constexpr int BoundaryLength = 34;

std::mutex GeneratorMutex;

// A draw from [0, 1) of the process-wide generator.
double Random()
{
    static std::mt19937_64 generator{std::random_device{}()};
    static std::uniform_real_distribution<double> unit(0.0, 1.0);
    const std::lock_guard lock(GeneratorMutex);
    return unit(generator);
}

} // namespace

QChar TCvMIMEBoundaryStrings::GenerateRandomChar()
{
    // v is 1..62; "0" and "z" come up half as often as the others.
    const int v = int(Random() * 61 + 1.5);
    const int c = v + 47;
    if (c > 83)
        return QChar(c + 13); // "a".."z"
    if (c > 57)
        return QChar(c + 7); // "A".."Z"
    return QChar(c);         // "0".."9"
}

QString TCvMIMEBoundaryStrings::GenerateBoundary()
{
    QString boundary;
    boundary.reserve(BoundaryLength);
    for (int i = 0; i < BoundaryLength; ++i)
        boundary += GenerateRandomChar();
    const int p = int(Random() * 32 + 1.5); // 1..33, counting from 1
    boundary[p - 1] = u'=';
    boundary[p] = u'_';
    return boundary;
}
