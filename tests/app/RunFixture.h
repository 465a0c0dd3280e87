#pragma once
// A real main window whose runs deliver to a stand-in on the run's worker thread: it records
// every delivery and answers from a list of outcomes, or through OnDelivery.

#include "WindowFixture.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

#include <mutex>
#include <vector>

struct TDeliveryCall {
    QStringList MailLines;
    QStringList Body;
    QString Label10; // as shown when the delivery began
};

class TRunWindowTest : public TWindowTest {
protected:
    TRunWindowTest()
        : FDeliverer([this](const TDeliveryRequest& ARequest) { return Deliver(ARequest); })
    {
        // The question before each run is answered with its first button (Yes, Send to the
        // Rest, Retry) unless a test scripts another answer.
        FUI.DefaultChoice = 0;
    }

    // A window with a sender (Start requires one), the given recipients, the 1 s delay, and the
    // stand-in deliverer answering from AAnswers (delivered when they run out).
    Tf_main& Prepare(const QStringList& ARecipients, QList<TDeliveryOutcome> AAnswers = {})
    {
        Tf_main& W = RestartWithStandIn();
        W.Edit1->setText(QStringLiteral("sender@example.org"));
        FAnswers = std::move(AAnswers);
        W.RecipientList().Assign(ARecipients);
        Action("N1s1")->trigger();
        return W;
    }
    // A new window (as a restart of the program makes it) that delivers to the stand-in.
    Tf_main& RestartWithStandIn()
    {
        Tf_main& W = Restart();
        W.SetDeliverer(&FDeliverer);
        QObject::connect(&W.Run(), &TMailingRun::PositionChanged, &W, [this, &W] {
            const std::lock_guard<std::mutex> lock(FMutex);
            FLabels << W.Label10->text();
        });
        return W;
    }

    // Starts the run with a click and handles events until it has ended (OnPump acts "during"
    // the run).
    void Start(Tf_main& W)
    {
        W.Button1->click();
        RunUntilIdle(W);
    }
    void RunUntilIdle(Tf_main& W, int AWaitMs = 50)
    {
        QElapsedTimer clock;
        clock.start();
        while (W.Sending() && clock.elapsed() < 30000)
            FUI.WaitForEvents(AWaitMs);
        EXPECT_FALSE(W.Sending()) << "the run did not end";
    }

    std::vector<TDeliveryCall> Calls()
    {
        const std::lock_guard<std::mutex> lock(FMutex);
        return FCalls;
    }
    int CallCount() { return int(Calls().size()); }

    static QStringList Log(Tf_main& W)
    {
        QStringList lines;
        for (int i = 0; i < W.ListBox3->count(); ++i)
            lines << W.ListBox3->item(i)->text();
        return lines;
    }

    // Runs on the worker thread.
    std::function<TDeliveryOutcome(int)> OnDelivery; // with the number of deliveries so far

private:
    TDeliveryOutcome Deliver(const TDeliveryRequest& ARequest)
    {
        int count;
        {
            const std::lock_guard<std::mutex> lock(FMutex);
            FCalls.push_back({ARequest.Mail.Lines(), ARequest.Body, FLabels.value(FCalls.size())});
            count = int(FCalls.size());
        }
        if (OnDelivery)
            return OnDelivery(count);
        return count - 1 < FAnswers.size() ? FAnswers[count - 1] : TDeliveryOutcome::Delivered();
    }

    std::mutex FMutex;
    QStringList FLabels; // Label10 at each position the run reached
    std::vector<TDeliveryCall> FCalls;
    QList<TDeliveryOutcome> FAnswers;
    TFunctionDeliverer FDeliverer;
};

// Log lines are "<date> <time>> <text>".
inline ::testing::AssertionResult LogLineIs(const QString& ALine, const QString& AText)
{
    const qsizetype Mark = ALine.indexOf(QStringLiteral("> "));
    if (Mark > 0 && ALine.mid(Mark + 2) == AText)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << ALine.toStdString() << " does not end in \"> " << AText.toStdString() << "\"";
}
