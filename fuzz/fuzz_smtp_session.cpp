// A whole SMTP session against a server that answers anything: greeting, EHLO capabilities,
// AUTH LOGIN challenges, the mail transaction (stepwise or pipelined) and QUIT. Whatever the
// server says, the client fails only with its own errors (ECvException), every line it writes
// ends with CR LF and holds no other CR or LF, the message text is dot-stuffed, and the password
// leaves only base64-encoded.
//
// Input: everything the server sends; an odd length asks the client to pipeline.
#include "FuzzSupport.h"

#include "coders/CvCoderMIME.h"
#include "message/CvMessage.h"
#include "platform/CvIOHandlerMemory.h"
#include "smtp/CvSMTP.h"

#include <typeinfo>

namespace {

const QString Password = QStringLiteral("s3cret-pa55");

// A fixed host name: the session must not depend on the machine it runs on.
class TFuzzSMTP : public TCvSMTP {
protected:
    QString SocketLocalHostName() const override { return QStringLiteral("client.example"); }
};

void FillMessage(TCvMessage& AMsg)
{
    AMsg.From().SetAddress(QStringLiteral("sender@example.org"));
    AMsg.Recipients().SetEMailAddresses(QStringLiteral("Ann <ann@example.com>, bob@example.net"));
    AMsg.SetSubject(QStringLiteral("Report"));
    AMsg.SetBody({QStringLiteral("Hello,"), QStringLiteral(".a line that needs a dot"),
                  QStringLiteral("."), QStringLiteral("bye")});
    AMsg.SetDate(QDateTime(QDate(2014, 1, 5), QTime(13, 4, 5)));
}

void RunSession(TCvSMTP& AClient, TCvMessage& AMsg)
{
    try {
        AClient.Connect();
        AClient.Authenticate();
        AClient.Send(AMsg);
        AClient.Disconnect();
    } catch (const ECvException&) {
        // the server refused or broke off: the client's own error
    } catch (const std::exception& e) {
        FuzzFail("the session failed with a foreign error",
                 QString::fromUtf8(typeid(e).name()) + u' ' + QString::fromUtf8(e.what()));
    }
}

void CheckTranscript(const QByteArray& AOutput)
{
    qsizetype start = 0;
    while (start < AOutput.size()) {
        const qsizetype end = AOutput.indexOf("\r\n", start);
        FuzzCheck(end >= 0, "the client's last line does not end with CR LF",
                  QString::fromLatin1(AOutput.mid(start)));
        const QByteArray line = AOutput.mid(start, end - start);
        FuzzCheck(!line.contains('\r') && !line.contains('\n'), "a written line holds CR or LF",
                  QString::fromLatin1(line));
        start = end + 2;
    }
    FuzzCheck(!AOutput.contains(Password.toUtf8()), "the password left in clear");
    FuzzCheck(!AOutput.contains("\r\n.a line"), "a text line beginning with \".\" was not stuffed");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    TCvIOHandlerMemory peer;
    peer.SetMaxLineLength(4096);
    peer.Close();
    peer.SetInput(FuzzBytes(AData, ASize));

    TFuzzSMTP client;
    client.SetHost(QStringLiteral("mail.example.org"));
    client.SetUsername(QStringLiteral("user"));
    client.SetPassword(Password);
    client.SetPipeLine(ASize % 2 == 1);
    client.SetIOHandler(&peer);

    TCvMessage msg;
    FillMessage(msg);
    RunSession(client, msg);
    client.SetIOHandler(nullptr);
    CheckTranscript(peer.TakeOutput());
    return 0;
}
