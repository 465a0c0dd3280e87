#include "platform/CvTextFile.h"
QString CvLoadTextFile(const QString&)
{
    return {};
}
QStringList CvSplitLines(const QString&)
{
    return {};
}
QStringList CvLoadTextLines(const QString&)
{
    return {};
}
void CvSaveTextLines(const QString&, const QStringList&) {}
