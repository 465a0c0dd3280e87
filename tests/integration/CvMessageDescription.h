#pragma once
// What Python's email package reads from a stored message (describe_message.py), for tests
// that check the messages we write with an independent reader.

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <cstdio>
#include <gtest/gtest.h>

// The description of the message in APath; empty (and a test failure) when it cannot be read.
inline QJsonObject CvDescribeMessage(const QString& APath)
{
    const QByteArray command =
        QByteArrayLiteral(CORVELLE_PYTHON " '" CORVELLE_SOURCE_DIR
                                          "/tests/integration/describe_message.py' '") +
        APath.toLocal8Bit() + "'";
    FILE* pipe = ::popen(command.constData(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run describe_message.py";
        return {};
    }
    QByteArray output;
    char buffer[4096];
    for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, qsizetype(n));
    ::pclose(pipe);
    const QJsonDocument document = QJsonDocument::fromJson(output);
    if (!document.isObject())
        ADD_FAILURE() << "describe_message.py could not read " << APath.toStdString();
    return document.object();
}

// The decoded bytes of attachment AIndex of a description.
inline QByteArray CvDescribedAttachment(const QJsonObject& ADescription, int AIndex)
{
    return QByteArray::fromBase64(
        ADescription[QStringLiteral("attachments")][AIndex][QStringLiteral("base64")]
            .toString()
            .toLatin1());
}
