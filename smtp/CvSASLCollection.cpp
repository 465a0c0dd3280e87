#include "smtp/CvSASLCollection.h"

#include "coders/CvCoderMIME.h"
#include "smtp/CvTCPConnection.h"

namespace {

const QString SuccessCode = QStringLiteral("235");
const QString ContinueCode = QStringLiteral("334");
// Challenges answered in one exchange before the server is taken to be looping: the mechanisms
// shipped need two (the response and an error challenge) and a cancel.
constexpr int MostChallenges = 4;

QByteArray Challenge(const TCvReply& AReply)
{
    // value(0) gives an empty string for a 334 without text, so the mechanism then sees an empty
    // challenge.
    return QByteArray::fromBase64(AReply.Text().value(0).trimmed().toLatin1());
}

} // namespace

void TCvSASLEntries::ParseCapaReplyToList(const QStringList& ACapaReply, QStringList& ADestList,
                                          const QString& AAuthString)
{
    for (const QString& line : ACapaReply) {
        if (!line.startsWith(AAuthString, Qt::CaseInsensitive) || line.size() <= AAuthString.size())
            continue;
        // The key must be followed by a blank or "=", so a longer word such as "AUTHX" does not
        // match.
        const QChar next = line[AAuthString.size()];
        if (next != u' ' && next != u'=')
            continue;
        // "AUTH=LOGIN PLAIN" leaves "=LOGIN PLAIN", which becomes " LOGIN PLAIN" and splits into
        // LOGIN and PLAIN.
        const QString names = line.mid(AAuthString.size()).toUpper().replace(u'=', u' ');
        for (const QString& name : names.split(u' ', Qt::SkipEmptyParts)) {
            if (!ADestList.contains(name, Qt::CaseInsensitive))
                ADestList << name;
        }
    }
}

QStringList TCvSASLEntries::ParseCapaReply(const QStringList& ACapaReply,
                                           const QString& AAuthString)
{
    QStringList list;
    ParseCapaReplyToList(ACapaReply, list, AAuthString);
    return list;
}

void TCvSASLEntries::LoginSASL(const QString& ACmd, const QStringList& ACapaReply,
                               TCvTCPConnection& AClient, const QString& AAuthString) const
{
    if (FEntries.empty())
        throw ECvSASLMechNeeded(QStringLiteral("Need SASL mechanisms to login with it!!"));
    const QStringList offered = ParseCapaReply(ACapaReply, AAuthString);
    std::vector<TCvSASL*> usable;
    bool anyOffered = false;
    // The configured order decides, not the server's. Offered and ready are tracked apart because
    // each lack has its own exception.
    for (TCvSASL* mechanism : FEntries) {
        if (!offered.contains(mechanism->ServiceName(), Qt::CaseInsensitive))
            continue;
        anyOffered = true;
        if (mechanism->IsReadyToStart())
            usable.push_back(mechanism);
    }
    if (!anyOffered)
        throw ECvSASLNotSupported(
            QStringLiteral("Doesn't support AUTH or the specified SASL handlers!!"));
    if (usable.empty())
        throw ECvSASLNotReady(QStringLiteral("The specified SASL handlers are not ready!!"));
    // Cut after the filtering, so the one mechanism left is the first that is both offered and
    // ready.
    if (!FFallBack)
        usable.resize(1);
    for (TCvSASL* mechanism : usable) {
        if (TryMechanism(*mechanism, ACmd, AClient))
            return;
    }
    // Reached only when all tries were refused, so the last usable mechanism is the one
    // LastCmdResult belongs to. Its detail must join the reply text before the exception is raised
    // from it.
    const QString detail = usable.back()->FailureDetail();
    if (!detail.isEmpty()) {
        TCvReply& refusal = AClient.LastCmdResult();
        refusal.SetText(refusal.Text() + QStringList{detail});
    }
    AClient.RaiseExceptionForLastCmdResult();
}

bool TCvSASLEntries::TryMechanism(TCvSASL& AMechanism, const QString& ACmd,
                                  TCvTCPConnection& AClient)
{
    struct TFinish {
        TCvSASL& Mechanism;
        ~TFinish() { Mechanism.FinishAuthenticate(); }
    } finish{AMechanism};
    QString code = AClient.SendCmdText(ACmd + u' ' + AMechanism.ServiceName(), QString());
    bool first = true;
    int answered = 0;
    while (code == ContinueCode) {
        if (answered++ == MostChallenges)
            throw ECvSASLException(
                QStringLiteral("Authentication failed: the server kept asking."));
        const QByteArray challenge = Challenge(AClient.LastCmdResult());
        const QByteArray response = first ? AMechanism.StartAuthenticate(challenge)
                                          : AMechanism.ContinueAuthenticate(challenge);
        first = false;
        code = AClient.SendCmdText(TCvEncoderMIME::EncodeBytes(response), QString());
    }
    return code == SuccessCode;
}
