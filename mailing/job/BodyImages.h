#pragma once
// The local images of a Markdown or HTML body's HTML part, embedded (message/CvAlternativeBody.h:
// multipart/related). An <img src> (for Markdown: in the HTML CommonMark rendered) that names a
// local file is one: an absolute path, a path relative to the HTML file's folder (the job's
// "html_folder"), or a "file:" URL with no host or "localhost". The src is read as a URL
// reference, so it is percent-decoded (CommonMark writes a destination's spaces and non-ASCII
// letters so); no "?" or "#" is cut off. "http:", "https:", "data:", "cid:", any other scheme
// and "//host/..." stay as they are. Each such src becomes "cid:<Content-ID>"; a file used
// twice is embedded once. Only the bytes of those attribute values change (found by the gumbo
// HTML5 parser's source positions): the rest of the HTML is sent exactly as composed.
//
// Values the merge put in (MarkedValues.h) are the recipient list's, not the user's: inside a
// src each value is one file name (CvPathComponent: "/" becomes "_", "." and ".." all "_") and
// cannot make a scheme, so a value "../../.ssh/id_rsa" names no file outside the folder the
// path composed; a src that is exactly one {{x}} takes the value whole, and {{{x}}} anywhere
// goes in raw, as attachment paths do. An image that a value itself made (Markdown's "![](...)"
// in a field) is never embedded. The values' places are read from a second rendering in which
// the marks stay; an image of the sent HTML with no counterpart there (a value that changed the
// Markdown's blocks) is left as it is.
//
// Input: the body and the values are untrusted text; nothing is opened or run here. Only
// CvBodyHtml throws (below).

#include "mailing/job/BodyFormat.h"
#include "message/CvAlternativeBody.h"

#include <QList>
#include <QString>

class TMailJob;

struct TBodyImage {
    QString Path;      // the file, resolved; empty when it cannot be (relative, no folder known)
    QString Written;   // the path as the src names it, filled and decoded
    QString ContentID; // without angle brackets
};

struct TBodyHtml {
    QString Fragment;         // the HTML to send, local image sources as "cid:" (not a document)
    QString PlainSource;      // the HTML before that, for the plain-text part of an HTML body
    QList<TBodyImage> Images; // one per file, in the order of first use
};

// The HTML part of AMarkedSource (a merged Markdown or HTML body, its values marked) with
// AFolder the HTML file's folder (absolute; empty: unknown). AContentIdDomain: the domain of
// the Content-IDs (message/CvMessageId.h: CvMessageIdDomain); empty leaves every ContentID
// empty (the check before a delivery needs only the paths).
// Throws ECvOSSLException when no random bytes can be had for a Content-ID.
TBodyHtml CvBodyHtml(TBodyFormat AFormat, const QString& AMarkedSource, const QString& AFolder,
                     const QString& AContentIdDomain);

// The local images of AMail's body ABody (its "format" and "html_folder" lines); none for a
// plain-text body. Never throws.
QList<TBodyImage> CvBodyImages(const TMailJob& AMail, const QStringList& ABody);

// The files of AImages as inline parts of the message.
QList<TCvInlineFile> CvInlineFiles(const QList<TBodyImage>& AImages);
