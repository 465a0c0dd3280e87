#include "platform/CvSpecialFolders.h"
QString CvCommonAppDataFolder()
{
    return {};
}
QString CvUserAppDataFolder()
{
    return {};
}
QString CvDocumentsFolder()
{
    return {};
}
