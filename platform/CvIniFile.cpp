#include "platform/CvIniFile.h"
TCvIniFile::TCvIniFile(const QString& AFileName) : FFileName(AFileName) {}
QString TCvIniFile::ReadString(const QString&, const QString&, const QString& ADefault) const
{
    return ADefault;
}
int TCvIniFile::ReadInteger(const QString&, const QString&, int ADefault) const
{
    return ADefault;
}
bool TCvIniFile::ReadBool(const QString&, const QString&, bool ADefault) const
{
    return ADefault;
}
void TCvIniFile::WriteString(const QString&, const QString&, const QString&) {}
void TCvIniFile::WriteInteger(const QString&, const QString&, int) {}
void TCvIniFile::WriteBool(const QString&, const QString&, bool) {}
void TCvIniFile::UpdateFile() {}
QString TCvIniFile::FileName() const
{
    return FFileName;
}
