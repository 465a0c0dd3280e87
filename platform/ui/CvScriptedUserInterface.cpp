#include "platform/ui/CvScriptedUserInterface.h"

#include <QApplication>
#include <QTimer>
#include <QWidget>

QStringList TCvScriptedUserInterface::Messages() const
{
    QStringList Result;
    for (const TCvAsked& Item : FAsked) {
        // File dialogs, addresses and standard error output are left out.
        if (Item.What == QLatin1String("error") || Item.What == QLatin1String("information") ||
            Item.What == QLatin1String("confirmation"))
            Result << Item.Text;
    }
    return Result;
}

void TCvScriptedUserInterface::ShowMessage(TCvMessageKind AKind, const QString& AText)
{
    FAsked.push_back(
        {AKind == TCvMessageKind::Error ? QStringLiteral("error") : QStringLiteral("information"),
         AText,
         {},
         {},
         {},
         {}});
    if (!RealMessageBoxes)
        return;
    QTimer::singleShot(200, [] {
        if (QWidget* Box = QApplication::activeModalWidget())
            Box->close();
    });
    TCvQtUserInterface::ShowMessage(AKind, AText);
}

void TCvScriptedUserInterface::WriteToStandardError(const QString& AText)
{
    FAsked.push_back({QStringLiteral("stderr"), AText, {}, {}, {}, {}});
    TCvQtUserInterface::WriteToStandardError(AText);
}

bool TCvScriptedUserInterface::AskYesNo(const QString& AText)
{
    FAsked.push_back({QStringLiteral("confirmation"), AText, {}, {}, {}, {}});
    if (YesNoAnswers.empty())
        return false;
    const bool Answer = YesNoAnswers.front();
    YesNoAnswers.pop_front();
    return Answer;
}

int TCvScriptedUserInterface::AskChoice(const QString& AText, const QStringList& AButtons)
{
    FAsked.push_back({QStringLiteral("choice"), AText, {}, {}, AButtons, {}});
    int Answer = DefaultChoice;
    if (!ChoiceAnswers.empty()) {
        Answer = ChoiceAnswers.front();
        ChoiceAnswers.pop_front();
    }
    const int Last = int(AButtons.size()) - 1;
    return Answer < 0 || Answer > Last ? Last : Answer;
}

QStringList TCvScriptedUserInterface::Choices() const
{
    QStringList Result;
    for (const TCvAsked& Item : FAsked)
        if (Item.What == QLatin1String("choice"))
            Result << Item.Text;
    return Result;
}

std::optional<QString> TCvScriptedUserInterface::AskText(const QString& AText,
                                                         const QString& ADefault)
{
    FAsked.push_back({QStringLiteral("text"), AText, {}, {}, {}, ADefault});
    if (TextAnswers.empty())
        return std::nullopt;
    const bool Typed = TextAnswers.front().has_value();
    const QString Answer = TextAnswers.front().value_or(QString());
    TextAnswers.pop_front();
    if (!Typed)
        return std::nullopt;
    return Answer;
}

std::optional<QDateTime> TCvScriptedUserInterface::AskDateTime(const QString& AText,
                                                               const QDateTime& ADefault,
                                                               const QDateTime& AEarliest)
{
    FAsked.push_back(
        {QStringLiteral("datetime"), AText, {}, {}, {}, ADefault.toString(Qt::ISODate), AEarliest});
    if (DateTimeAnswers.empty())
        return std::nullopt;
    const std::optional<QDateTime> Answer = DateTimeAnswers.front();
    DateTimeAnswers.pop_front();
    return Answer;
}

QString TCvScriptedUserInterface::NextFileAnswer()
{
    if (FileAnswers.empty())
        return {};
    // A queued empty string acts as a cancelled dialog too, which lets a test cancel one dialog
    // and answer the next.
    QString Answer = FileAnswers.front();
    FileAnswers.pop_front();
    return Answer;
}

QString TCvScriptedUserInterface::OpenFileName(const QString& AInitialFolder,
                                               const QString& AFilter)
{
    FAsked.push_back({QStringLiteral("open"), {}, AInitialFolder, AFilter, {}, {}});
    return NextFileAnswer();
}

QString TCvScriptedUserInterface::SaveFileName(const QString& AInitialFolder,
                                               const QString& AFilter)
{
    FAsked.push_back({QStringLiteral("save"), {}, AInitialFolder, AFilter, {}, {}});
    return NextFileAnswer();
}

bool TCvScriptedUserInterface::OpenUrl(const QUrl& AUrl)
{
    FAsked.push_back({QStringLiteral("url"), AUrl.toString(), {}, {}, {}, {}});
    return UrlToTheDesktop ? TCvQtUserInterface::OpenUrl(AUrl) : UrlOpens;
}

void TCvScriptedUserInterface::BeforePump()
{
    // Counted before the callback, so OnPump sees 1 from PumpCount() during the first pass.
    ++FPumpCount;
    if (OnPump)
        OnPump();
}

void TCvScriptedUserInterface::ProcessMessages()
{
    BeforePump();
    TCvQtUserInterface::ProcessMessages();
}

void TCvScriptedUserInterface::WaitForEvents(int AMaxWaitMs)
{
    // OnPump runs before the wait, so an event it posts is already pending and the wait does not
    // block on it.
    BeforePump();
    TCvQtUserInterface::WaitForEvents(AMaxWaitMs);
}

void TCvScriptedUserInterface::DisableAllWindows()
{
    // Counts calls, not depth: two nested calls add 2, although the base class disables the
    // windows once.
    ++FDisableCount;
    TCvQtUserInterface::DisableAllWindows();
}
