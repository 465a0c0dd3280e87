#pragma once
// Sets or removes an environment variable for the lifetime of the object, then restores it.

#include <QByteArray>
#include <QtGlobal>
#include <optional>

class TScopedEnvironment {
public:
    TScopedEnvironment(const char* AName, std::optional<QByteArray> AValue) : FName(AName)
    {
        if (qEnvironmentVariableIsSet(AName))
            FOld = qgetenv(AName);
        Apply(AValue);
    }
    ~TScopedEnvironment() { Apply(FOld); }
    TScopedEnvironment(const TScopedEnvironment&) = delete;
    TScopedEnvironment& operator=(const TScopedEnvironment&) = delete;

private:
    void Apply(const std::optional<QByteArray>& AValue)
    {
        if (AValue)
            qputenv(FName, *AValue);
        else
            qunsetenv(FName);
    }

    const char* FName;
    std::optional<QByteArray> FOld;
};
