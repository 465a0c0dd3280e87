// "Save Message As...": the message the first recipient would get, written as a file that
// Python's email package parses back to the composed subject, body and attachments.

#include "app/u_main.h"

#include "CvMessageDescription.h"
#include "tests/app/WindowFixture.h"

#include <QAction>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <gtest/gtest.h>

namespace {

using MessageFileTest = TWindowTest;

TEST_F(MessageFileTest, SaveMessageAsWritesWhatTheFirstRecipientWouldGet)
{
    Tf_main& W = Restart();
    W.Edit1->setText(QStringLiteral("Alice Example <alice@example.org>"));
    W.Edit2->setText(QStringLiteral("Gr\u00fc\u00dfe \u2014 preview"));
    // The leading dot is the probe: SMTP transfer would double it, a saved file must not.
    const QString body = QStringLiteral(".a line that starts with a dot\nK\u00f6ln\nlast");
    W.Memo1->setPlainText(body);
    QByteArray content;
    // Bytes run from 0 to 250 and start again at i = 251, so NUL, CR, LF and values above 127 all
    // have to survive the encoding.
    for (int i = 0; i < 100000; ++i)
        content += char(i % 251);
    WriteFile("report.pdf", content);
    W.AttachmentList().Add(TempPath("report.pdf"));
    W.RecipientList().Assign({"first@example.org", "second@example.org"});
    // The answer must be queued before the action is triggered. It has no extension, yet the
    // result is read from preview.eml, so saving has to add one.
    FUI.FileAnswers = {TempPath("preview")};

    W.findChild<QAction*>("SaveMessageAs1")->trigger();

    EXPECT_EQ(FUI.Messages(), QStringList()) << "no box";
    const QJsonObject message = CvDescribeMessage(TempPath("preview.eml"));
    EXPECT_EQ(message["to"].toString(), "first@example.org");
    EXPECT_EQ(message["subject"].toString(), QStringLiteral("Gr\u00fc\u00dfe \u2014 preview"));
    // The composed text ends without a line break; the file closes its last line with one.
    EXPECT_EQ(message["body"].toString(), body + u'\n') << "no dot-stuffing";
    EXPECT_TRUE(message["defects"].toArray().isEmpty());
    ASSERT_EQ(message["attachments"].toArray().size(), 1);
    EXPECT_EQ(message["attachments"][0]["filename"].toString(), "report.pdf");
    EXPECT_EQ(CvDescribedAttachment(message, 0), content);
    // Looks at the raw bytes as well, independently of what the parser made of them.
    EXPECT_FALSE(ReadFile("preview.eml").contains("\n..a line")) << "no dot-stuffing";
}

} // namespace
