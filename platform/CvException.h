#pragma once
// Base of every error the protocol, message and encoding layers raise.
// Errors carry a human-readable message; what() gives it as UTF-8.

#include <QByteArray>
#include <QString>
#include <exception>

class ECvException : public std::exception {
public:
    explicit ECvException(const QString& AMsg = QString());
    ~ECvException() override = default;

    const QString& Message() const noexcept { return FMessage; }
    const char* what() const noexcept override { return FWhat.constData(); }

private:
    QString FMessage;
    QByteArray FWhat;
};

// The text an error shows the user: an own error's message, else what() read as UTF-8.
QString CvErrorText(const std::exception& AError);

// Declares an error class that adds nothing but its type to its base.
#define CV_DECLARE_EXCEPTION(AName, ABase)                                                         \
    class AName : public ABase {                                                                   \
    public:                                                                                        \
        using ABase::ABase;                                                                        \
    };
