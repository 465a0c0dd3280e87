#pragma once
// The bulk sender's header lines of a MailJob: "reply_to" (one address with an optional display
// name), "unsubscribe_mail" (one address) and "unsubscribe_url" (an https link; in the composed
// job a template, in a recipient's job filled, see TMailMerge). They become "Reply-To",
// "List-Unsubscribe" (RFC 2369: the https link first, then "mailto:<address>?subject=unsubscribe")
// and, with a link, "List-Unsubscribe-Post: List-Unsubscribe=One-Click" (RFC 8058).
//
// Input: all three are the user's text (or a list's values in the link): they are read strictly,
// and a link goes into a header only as an ASCII URL, percent-encoded, never as an encoded-word.
// Nothing here throws except CvAddListHeaders (see there).

#include "mailing/job/MailJob.h"

#include <QString>
#include <QStringList>

class TCvMessage;

namespace ListHeaderNames {
inline const QString ReplyTo = QStringLiteral("reply_to");
inline const QString UnsubscribeMail = QStringLiteral("unsubscribe_mail");
inline const QString UnsubscribeUrl = QStringLiteral("unsubscribe_url");
} // namespace ListHeaderNames

// The three names in this order; the settings file, templates and run records keep the lines
// under these names.
const QStringList& CvListHeaderNames();
// AFrom's lines of those names, for a job, a session or a file to hold.
TMailJob CvListHeaderLines(const TMailJob& AFrom);

// The link as it goes into a header and a body: https, a host, parsed strictly and written
// fully encoded; empty when AFilled is not such a link.
QString CvUnsubscribeLink(const QString& AFilled);
// Why AFilled cannot be the unsubscribe link (one sentence); empty when it can, and for an empty
// text. AWhose (an entry, or empty) names the recipient the link was filled for.
QString CvUnsubscribeLinkProblem(const QString& AFilled, const QString& AWhose = QString());
// "mailto:<address>?subject=unsubscribe" for one valid address (a display name is dropped);
// empty for an empty or invalid AAddress.
QString CvUnsubscribeMailto(const QString& AAddress);

// What Start shows for a Reply-To or an unsubscribe address that is not one valid address, and
// for a link without placeholders that cannot be used; empty when all can. A link with
// placeholders is checked per recipient once filled (TMailingSession::StartProblem).
QString CvListHeadersProblem(const TMailJob& AMail);

// Sets VMsg's Reply-To and appends the list lines to its extra header lines. Throws
// ECvInvalidEMailAddress for a Reply-To that is not empty and not valid (Start refuses such a
// job before any message); an unusable link or address adds no line (likewise refused).
void CvAddListHeaders(const TMailJob& AMail, TCvMessage& VMsg);
