// SIGTERM, SIGINT and SIGHUP close the window like its close box, so the settings are kept.
#include "WindowFixture.h"

#include "platform/CvIniFile.h"
#include "platform/ui/CvTerminationSignals.h"

#include <QLineEdit>
#include <csignal>

namespace {

using TTerminationSignalsTest = TWindowTest;

TEST_F(TTerminationSignalsTest, EachSignalClosesTheWindow)
{
    for (int Signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(Signal);
        Tf_main& W = Restart();
        W.show();
        W.Edit1->setText(QStringLiteral("kept@example.org"));
        int Closed = 0;
        // The handler refers to the window, so it is made inside the loop, anew for each window
        // that Restart() returns.
        const TCvTerminationSignals Signals([&] {
            ++Closed;
            W.close();
        });
        // Raised while Signals exists, because the default action of these three signals ends the
        // process.
        ASSERT_EQ(::raise(Signal), 0);
        // Up to 100 rounds of waiting, cut short once the handler has run; a signal that does not
        // arrive fails the count below instead of hanging the test.
        for (int I = 0; I < 100 && Closed == 0; ++I)
            FUI.WaitForEvents(50);
        EXPECT_EQ(Closed, 1);
        EXPECT_FALSE(W.isVisible());
        EXPECT_TRUE(FUI.Terminated());
        // The window is destroyed before the file is read, as that is when it writes its settings.
        CloseWindow();
        EXPECT_EQ(TCvIniFile(SettingsPath()).ReadString("eMail", "sender", ""), "kept@example.org");
    }
}

} // namespace
