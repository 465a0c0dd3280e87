#include "platform/CvProtectedStorage.h"
QString CvProtectSecret(const QString& APlain)
{
    return APlain;
}
QString CvUnprotectSecret(const QString& AStored)
{
    return AStored;
}
