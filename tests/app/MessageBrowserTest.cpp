// The rendered HTML form of a message (real text browser, offscreen), from a message the writer
// wrote with an inline image (CvSetAlternativeBody) and the reader read back: "cid:" images come
// from the message's own parts; a remote image is not fetched (a local server listening for it
// gets no connection), a local file is not read, whatever form its name takes.
#include "app/MessageBrowser.h"

#include "WindowFixture.h"
#include "message/CvAlternativeBody.h"
#include "message/CvMessage.h"
#include "message/CvMessageClient.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextDocument>
#include <gtest/gtest.h>

namespace {

class MessageBrowserTest : private TTestApplicationFirst, public ::testing::Test {
protected:
    // A 7 x 5 PNG in the test's folder.
    QString WriteImage(const QString& AName) const
    {
        QImage image(7, 5, QImage::Format_RGB32);
        image.fill(Qt::red);
        const QString path = FDir.filePath(AName);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // The message written with AImage inline as "cid:logo@corvelle.invalid", read back.
    static TCvReadMessage WrittenAndRead(const QStringList& AHtml, const QString& AImage)
    {
        TCvMessage msg;
        msg.From().SetAddress(QStringLiteral("from@example.org"));
        msg.Recipients().SetEMailAddresses(QStringLiteral("to@example.org"));
        msg.SetSubject(QStringLiteral("Inline"));
        CvSetAlternativeBody(msg, {QStringLiteral("plain")}, AHtml,
                             {{AImage, QStringLiteral("logo@corvelle.invalid")}}, false);
        return CvReadMessage(CvComposeMessage(msg, false));
    }

    static QVariant Image(TMessageBrowser& ABrowser, const QString& AUrl)
    {
        return ABrowser.document()->resource(QTextDocument::ImageResource, QUrl(AUrl));
    }

    QTemporaryDir FDir;
};

TEST_F(MessageBrowserTest, ACidImageShowsFromTheMessagesOwnPart)
{
    const TCvReadMessage read =
        WrittenAndRead({"<p>Hello</p>", "<img src=\"cid:logo@corvelle.invalid\">"},
                       WriteImage(QStringLiteral("logo.png")));
    ASSERT_EQ(read.InlineParts.size(), 1);
    TMessageBrowser browser(nullptr);
    browser.ShowMessage(read.Html, read.InlineParts);
    browser.resize(300, 200);
    browser.grab(); // laid out and painted, as it shows

    EXPECT_TRUE(browser.toPlainText().contains(QStringLiteral("Hello")));
    const QVariant logo = Image(browser, QStringLiteral("cid:logo@corvelle.invalid"));
    ASSERT_EQ(logo.userType(), QMetaType::QImage);
    EXPECT_EQ(logo.value<QImage>().size(), QSize(7, 5));
    EXPECT_EQ(logo.value<QImage>().pixelColor(3, 2), QColor(Qt::red));
    EXPECT_TRUE(
        Image(browser, QStringLiteral("cid:other@corvelle.invalid")).value<QImage>().isNull())
        << "no part of that Content-ID";
    EXPECT_FALSE(browser.openLinks()) << "a click on a link does not navigate";
    EXPECT_FALSE(browser.openExternalLinks());

    // The next message's parts replace this one's, also under the same Content-ID.
    browser.ShowMessage(QStringLiteral("<img src=\"cid:logo@corvelle.invalid\">"), {});
    EXPECT_TRUE(
        Image(browser, QStringLiteral("cid:logo@corvelle.invalid")).value<QImage>().isNull());
}

TEST_F(MessageBrowserTest, NothingIsFetchedFromTheNetworkNorReadFromTheDisk)
{
    QTcpServer server;
    ASSERT_TRUE(server.listen(QHostAddress::LocalHost));
    const QString remote =
        QStringLiteral("http://127.0.0.1:%1/remote.png").arg(server.serverPort());
    const QString local = WriteImage(QStringLiteral("local.png"));
    // Where the names come from: an absolute path, its file: URL, a name relative to the working
    // folder (which holds the file), a remote address and a style sheet from there.
    const struct TWorkingFolder {
        QString Saved = QDir::currentPath();
        ~TWorkingFolder() { QDir::setCurrent(Saved); }
    } saved;
    ASSERT_TRUE(QDir::setCurrent(FDir.path()));
    const QStringList names = {local, QUrl::fromLocalFile(local).toString(),
                               QStringLiteral("local.png"), remote};
    QStringList html = {"<link rel=\"stylesheet\" href=\"" + remote + ".css\">"};
    for (const QString& name : names)
        html << "<img src=\"" + name + "\">";
    html << "<img src=\"cid:logo@corvelle.invalid\">";
    const TCvReadMessage read = WrittenAndRead(html, local);
    TMessageBrowser browser(nullptr);
    browser.ShowMessage(read.Html, read.InlineParts);
    browser.resize(300, 200);
    browser.grab();

    for (const QString& name : names) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_TRUE(Image(browser, name).value<QImage>().isNull());
    }
    EXPECT_FALSE(
        Image(browser, QStringLiteral("cid:logo@corvelle.invalid")).value<QImage>().isNull())
        << "the message's own copy of the same file shows";
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 300)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_FALSE(server.hasPendingConnections()) << "no request for the remote image";
}

} // namespace
