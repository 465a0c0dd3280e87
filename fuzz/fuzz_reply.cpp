// Server replies: whatever a server sends parses into a reply with a valid code or raises
// "Reply Code is not valid" (leaving the reply cleared); a parsed reply builds a wire form that
// parses back to the same reply; raising it gives the flavour's own reply error carrying its
// code, enhanced code and text. The same bytes also go through a connection reading replies
// from a memory handler, as the SMTP client reads them.
#include "FuzzSupport.h"

#include "platform/CvIOHandlerMemory.h"
#include "platform/CvTextFile.h"
#include "smtp/CvReplySMTP.h"
#include "smtp/CvTCPConnection.h"

#include <typeinfo>

namespace {

bool SameReply(const TCvReplySMTP& A, const TCvReplySMTP& B)
{
    return A.NumericCode() == B.NumericCode() && A.Text() == B.Text() &&
           A.EnhancedCode().ReplyAsStr() == B.EnhancedCode().ReplyAsStr();
}

QString Describe(const TCvReplySMTP& AReply)
{
    return AReply.Code() + u'|' + AReply.EnhancedCode().ReplyAsStr() + u'|' +
           AReply.Text().join(u'|');
}

void CheckRaisedError(const TCvReplySMTP& AReply)
{
    try {
        AReply.RaiseReplyError();
    } catch (const ECvSMTPReplyError& e) {
        FuzzCheck(e.ErrorCode() == AReply.NumericCode(), "error code differs from the reply's");
        FuzzCheck(e.EnhancedCode().ReplyAsStr() == AReply.EnhancedCode().ReplyAsStr(),
                  "enhanced code of the error differs from the reply's", Describe(AReply));
        FuzzCheck(e.Message() == AReply.TextAsMessage(), "error message is not the reply text");
        return;
    } catch (const std::exception& e) {
        FuzzFail("an SMTP reply raised something other than ECvSMTPReplyError",
                 QString::fromUtf8(typeid(e).name()) + u' ' + QString::fromUtf8(e.what()) + u'\n' +
                     Describe(AReply));
    }
    FuzzFail("RaiseReplyError returned");
}

void CheckRaisedError(const TCvReplyRFC& AReply)
{
    try {
        AReply.RaiseReplyError();
    } catch (const ECvSMTPReplyError&) {
        FuzzFail("an RFC reply raised the SMTP error");
    } catch (const ECvReplyRFCError& e) {
        FuzzCheck(e.ErrorCode() == AReply.NumericCode(), "error code differs from the reply's");
        FuzzCheck(e.Message() == AReply.TextAsMessage(), "error message is not the reply text");
        return;
    }
    FuzzFail("RaiseReplyError returned");
}

// Parses ALines into AReply; false when the first line's code was refused (then the reply
// must be empty).
template <class TReply> bool Parse(TReply& AReply, const QStringList& ALines)
{
    try {
        AReply.SetFormattedReply(ALines);
    } catch (const ECvSMTPReply& e) {
        FuzzFail("parsing raised an enhanced-code error", e.Message());
    } catch (const ECvException& e) {
        FuzzCheck(e.Message().startsWith(QStringLiteral("Reply Code is not valid: ")),
                  "parsing raised an unexpected error", e.Message());
        FuzzCheck(AReply.Code().isEmpty() && AReply.Text().isEmpty(),
                  "a refused reply was not left cleared");
        return false;
    }
    const int code = AReply.NumericCode();
    FuzzCheck(AReply.Code().trimmed().isEmpty() || (code >= 100 && code <= 999),
              "parsed code out of range", AReply.Code());
    FuzzCheck(AReply.Text().size() == ALines.size(), "one text line per received line");
    return true;
}

bool HasTextReadAsEnhancedCode(const TCvReplySMTP& AReply)
{
    for (const QString& line : AReply.Text())
        if (!line.trimmed().isEmpty() && IsEnhancedCodeText(line))
            return true;
    return false;
}

void CheckSMTPReply(const QStringList& ALines)
{
    TCvReplySMTP reply;
    // A reply parsed after one with an enhanced code starts without one.
    reply.SetEnhReply(250, QStringLiteral("2.1.0"), QStringLiteral("earlier"));
    if (!Parse(reply, ALines))
        return;
    CheckRaisedError(reply);
    if (reply.NumericCode() < 1)
        return; // the wire form of a reply without code is its bare text
    // A class part that only begins with a valid digit ("2x.1.0") is stored as 0; its text view
    // "0.1.0" reads as text, not as a code, so such a reply cannot come back the same.
    if (!IsEnhancedCodeText(reply.EnhancedCode().ReplyAsStr()))
        return;
    // A blank line clears the enhanced code an earlier line carried, and that line's text may
    // itself begin with a code ("250-2.1.0 2.1.0 ok" then "250"): written without a code, the
    // text's code is taken off on the way back.
    if (!reply.EnhancedCode().Available() && HasTextReadAsEnhancedCode(reply))
        return;
    TCvReplySMTP again;
    Parse(again, reply.FormattedReply());
    FuzzCheck(SameReply(reply, again), "wire form does not parse back to the same reply",
              Describe(reply) + u'\n' + Describe(again));
}

void CheckRFCReply(const QStringList& ALines)
{
    TCvReplyRFC reply;
    if (!Parse(reply, ALines))
        return;
    CheckRaisedError(reply);
    if (reply.NumericCode() < 1)
        return;
    TCvReplyRFC again;
    Parse(again, reply.FormattedReply());
    FuzzCheck(again.NumericCode() == reply.NumericCode() && again.Text() == reply.Text(),
              "RFC wire form does not parse back to the same reply");
}

// Every text IsEnhancedCodeText accepts can be assigned as an enhanced code.
void CheckEnhancedCodeText(const QString& AText)
{
    if (!IsEnhancedCodeText(AText))
        return;
    TCvSMTPEnhancedCode code;
    try {
        code.SetReplyAsStr(AText);
    } catch (const ECvSMTPReply& e) {
        FuzzFail("an accepted enhanced code is refused", AText + u'\n' + e.Message());
    }
}

// The lines grouped into replies the way the end marker says, each line trimmed of blanks.
void CheckLines(const QStringList& ALines)
{
    const TCvReplyRFC marker;
    QStringList reply;
    for (const QString& line : ALines) {
        const QString trimmed = line.trimmed();
        CheckEnhancedCodeText(trimmed);
        CheckEnhancedCodeText(trimmed.mid(4));
        reply << trimmed;
        if (marker.IsEndMarker(trimmed)) {
            CheckSMTPReply(reply);
            CheckRFCReply(reply);
            reply.clear();
        }
    }
    if (!reply.isEmpty()) {
        CheckSMTPReply(reply);
        CheckRFCReply(reply);
    }
}

// The bytes as a server's answers to commands that accept 250 only.
void CheckConnection(const QByteArray& AInput)
{
    TCvIOHandlerMemory handler;
    handler.SetMaxLineLength(1024);
    handler.SetInput(AInput);
    TCvTCPConnection connection(&TCvReplySMTP::Create);
    connection.SetIOHandler(&handler);
    while (handler.Connected()) {
        try {
            connection.GetResponse(250);
        } catch (const ECvSMTPReplyError& e) {
            FuzzCheck(e.ErrorCode() == connection.LastCmdResult().NumericCode(),
                      "refused reply raised with another code");
        } catch (const ECvSMTPReply& e) {
            FuzzFail("a refused reply raised an enhanced-code error", e.Message());
        } catch (const ECvReadLnMaxLineLengthExceeded&) {
            break; // the line stays unread: the client gives the connection up
        } catch (const ECvConnClosedGracefully&) {
            break;
        } catch (const ECvException&) {
            // a malformed reply: its lines are consumed, the next reply follows
        }
    }
    connection.SetIOHandler(nullptr);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* AData, size_t ASize)
{
    const QByteArray input = FuzzBytes(AData, ASize);
    CheckLines(CvSplitLines(QString::fromLatin1(input)));
    CheckConnection(input);
    return 0;
}
