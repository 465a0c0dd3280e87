#pragma once
// A user-interface seam for tests and tools: every question is answered from what the caller
// supplied beforehand, and everything asked is recorded. The event pump is the real one (it
// runs the application's event loop), so windows behave as they do for the user.

#include "platform/ui/CvQtUserInterface.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <vector>

struct TCvAsked {
    // "error", "information", "confirmation", "choice", "text", "datetime", "open", "save",
    // "url" or "stderr"
    QString What;
    QString Text;         // message text, or the address for "url"
    QString Folder;       // initial folder of a file dialog
    QString Filter;       // filter of a file dialog, in the form it was passed
    QStringList Buttons;  // the buttons of a "choice"
    QString Default;      // the text a "text" question offered; a "datetime" one's in ISO 8601
    QDateTime Earliest{}; // the earliest moment a "datetime" question took
};

class TCvScriptedUserInterface : public TCvQtUserInterface {
public:
    // Answers, used up front to back; an empty queue answers No, or cancels a file dialog.
    std::deque<bool> YesNoAnswers;
    std::deque<QString> FileAnswers;
    // Answers to AskChoice (button indexes); once used up, DefaultChoice answers (-1: the last
    // button, the box's own default).
    std::deque<int> ChoiceAnswers;
    int DefaultChoice = -1;
    // Answers to AskText, front to back: a text is typed and confirmed, none cancels; an empty
    // queue cancels.
    std::deque<std::optional<QString>> TextAnswers;
    // Answers to AskDateTime, front to back: a moment is chosen and confirmed, none cancels; an
    // empty queue cancels. The moment is given as chosen, earlier than the box takes or not.
    std::deque<std::optional<QDateTime>> DateTimeAnswers;
    bool UrlOpens = true;
    // Hands each address on to the desktop (QDesktopServices) as the program does, instead of
    // answering UrlOpens; needs a platform with desktop services (X11, not offscreen).
    bool UrlToTheDesktop = false;
    // Shows each message in the real modal box too, closed by itself 200 ms later, so that
    // what the box's own event loop runs meanwhile runs as it does for the user.
    bool RealMessageBoxes = false;
    // Runs at every pass of the event pump, before the pass (tests act "during a wait" here).
    std::function<void()> OnPump;

    const std::vector<TCvAsked>& Asked() const { return FAsked; }
    // Texts of the message boxes shown so far, in order.
    QStringList Messages() const;
    void ClearAsked() { FAsked.clear(); }
    int PumpCount() const { return FPumpCount; }
    int DisableCount() const { return FDisableCount; }

    void ShowMessage(TCvMessageKind AKind, const QString& AText) override;
    bool AskYesNo(const QString& AText) override;
    int AskChoice(const QString& AText, const QStringList& AButtons) override;
    // The texts of the choices asked so far, in order.
    QStringList Choices() const;
    std::optional<QString> AskText(const QString& AText, const QString& ADefault) override;
    std::optional<QDateTime> AskDateTime(const QString& AText, const QDateTime& ADefault,
                                         const QDateTime& AEarliest) override;
    QString OpenFileName(const QString& AInitialFolder, const QString& AFilter) override;
    QString SaveFileName(const QString& AInitialFolder, const QString& AFilter) override;
    bool OpenUrl(const QUrl& AUrl) override;
    // Recorded as "stderr", and written as well.
    void WriteToStandardError(const QString& AText) override;
    void ProcessMessages() override;
    void WaitForEvents(int AMaxWaitMs) override;
    void DisableAllWindows() override;

private:
    QString NextFileAnswer();
    void BeforePump();

    std::vector<TCvAsked> FAsked;
    int FPumpCount = 0;
    int FDisableCount = 0;
};
