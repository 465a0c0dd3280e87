#pragma once
// The seam between the program and the user: modal message boxes, file dialogs, opening a web
// address, the event pump with its termination flag, and disabling all of the program's windows.
// The main window receives one of these at construction and never shows a dialog any other way,
// so tests answer every question without a display (TCvScriptedUserInterface).
// Texts passed in are shown as plain text, never interpreted as markup.

#include "platform/CvException.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <exception>
#include <optional>
#include <utility>

enum class TCvMessageKind { Error, Information };

class TCvUserInterface {
public:
    virtual ~TCvUserInterface() = default;

    // Modal box with an OK button, captioned with the application title "Corvelle".
    virtual void ShowMessage(TCvMessageKind AKind, const QString& AText) = 0;
    // Modal confirmation with Yes and No; true on Yes.
    virtual bool AskYesNo(const QString& AText) = 0;
    // Modal question with one button per text of AButtons (at least one), left to right; the
    // index of the button pressed. The last button is the default and what Escape or closing
    // the box gives (put "Cancel" or "No" there), so that no stray key starts anything.
    virtual int AskChoice(const QString& AText, const QStringList& AButtons) = 0;
    // Modal question with a one-line text field holding ADefault, OK and Cancel; the text typed
    // (as typed: the caller reads it), or none on Cancel, Escape or closing the box.
    virtual std::optional<QString> AskText(const QString& AText, const QString& ADefault) = 0;
    // Modal question with a field for a local date and time (to the minute) holding ADefault,
    // none earlier than AEarliest, OK and Cancel; the moment chosen, or none on Cancel, Escape or
    // closing the box. The box does not keep up with the clock: the caller decides what a moment
    // that has passed meanwhile means.
    virtual std::optional<QDateTime> AskDateTime(const QString& AText, const QDateTime& ADefault,
                                                 const QDateTime& AEarliest) = 0;

    // File dialogs. AFilter has the form "Email lists (*.elst)|*.elst" (description and pattern
    // pairs separated by "|"). The result is the chosen path, or empty when cancelled. The save
    // dialog adds no extension and does not ask before replacing an existing file.
    virtual QString OpenFileName(const QString& AInitialFolder, const QString& AFilter) = 0;
    virtual QString SaveFileName(const QString& AInitialFolder, const QString& AFilter) = 0;

    // Opens the address with the desktop's default handler; false when that failed.
    virtual bool OpenUrl(const QUrl& AUrl) = 0;

    // One line on standard error, prefixed with the application title: for what must be said
    // when no box may open (while the program closes, nobody may be there to answer one).
    virtual void WriteToStandardError(const QString& AText);

    // Handles every pending event, then returns.
    virtual void ProcessMessages() = 0;
    // Handles pending events; when there were none, blocks until one arrives or AMaxWaitMs
    // milliseconds have passed. Never spins the processor.
    virtual void WaitForEvents(int AMaxWaitMs) = 0;
    // The termination flag: set once the program has been asked to end.
    virtual bool Terminated() const = 0;
    virtual void Terminate() = 0;

    // Disables every top-level window of the program (calls nest), and enables them again.
    virtual void DisableAllWindows() = 0;
    virtual void EnableAllWindows() = 0;

    // Runs AHandler and shows any error it raises in the default error box (a critical box
    // captioned "Corvelle" with the error's message), so that no exception reaches the toolkit.
    template <typename F> void Guarded(F&& AHandler) noexcept;
    // The same for work done while the program closes: the error goes to standard error.
    template <typename F> void GuardedClosing(F&& AHandler) noexcept;

protected:
    void ShowUnhandledError(const QString& AText) noexcept;
    void WriteUnhandledError(const QString& AText) noexcept;

private:
    // Runs AHandler; the message of the error it raised, if any.
    template <typename F> static std::optional<QString> ErrorOf(F&& AHandler) noexcept;
};

// Keeps the program's windows disabled for its lifetime, also when an error passes through.
class TCvWindowsDisabled {
public:
    explicit TCvWindowsDisabled(TCvUserInterface& AUserInterface) : FUserInterface(AUserInterface)
    {
        FUserInterface.DisableAllWindows();
    }
    ~TCvWindowsDisabled() { FUserInterface.EnableAllWindows(); }
    TCvWindowsDisabled(const TCvWindowsDisabled&) = delete;
    TCvWindowsDisabled& operator=(const TCvWindowsDisabled&) = delete;

private:
    TCvUserInterface& FUserInterface;
};

template <typename F> std::optional<QString> TCvUserInterface::ErrorOf(F&& AHandler) noexcept
{
    try {
        AHandler();
        return std::nullopt;
    } catch (const std::exception& E) {
        return CvErrorText(E);
    } catch (...) {
        return QStringLiteral("Unknown error.");
    }
}

template <typename F> void TCvUserInterface::Guarded(F&& AHandler) noexcept
{
    if (const std::optional<QString> Error = ErrorOf(std::forward<F>(AHandler)))
        ShowUnhandledError(*Error);
}

template <typename F> void TCvUserInterface::GuardedClosing(F&& AHandler) noexcept
{
    if (const std::optional<QString> Error = ErrorOf(std::forward<F>(AHandler)))
        WriteUnhandledError(*Error);
}
