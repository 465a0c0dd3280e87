#pragma once
// The user-interface seam on Qt Widgets: QMessageBox, QFileDialog, QDesktopServices and the
// application's event loop. Create it after the QApplication object.

#include "platform/ui/CvUserInterface.h"

#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class TCvQtUserInterface : public TCvUserInterface {
public:
    TCvQtUserInterface();
    ~TCvQtUserInterface() override;

    void ShowMessage(TCvMessageKind AKind, const QString& AText) override;
    bool AskYesNo(const QString& AText) override;
    int AskChoice(const QString& AText, const QStringList& AButtons) override;
    std::optional<QString> AskText(const QString& AText, const QString& ADefault) override;
    std::optional<QDateTime> AskDateTime(const QString& AText, const QDateTime& ADefault,
                                         const QDateTime& AEarliest) override;
    QString OpenFileName(const QString& AInitialFolder, const QString& AFilter) override;
    QString SaveFileName(const QString& AInitialFolder, const QString& AFilter) override;
    bool OpenUrl(const QUrl& AUrl) override;

    void ProcessMessages() override;
    void WaitForEvents(int AMaxWaitMs) override;
    bool Terminated() const override { return FTerminated; }
    // Sets the flag and tells the running event loop, if any, to return.
    void Terminate() override;

    void DisableAllWindows() override;
    void EnableAllWindows() override;

private:
    QTimer FWakeUp; // ends a blocking wait at its deadline
    bool FTerminated = false;
    int FDisableDepth = 0;
    QList<QPointer<QWidget>> FDisabledWindows;
};
